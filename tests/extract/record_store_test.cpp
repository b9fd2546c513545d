// The record kept across runs: what is written comes back in the next run as it was, Chinese names
// and the file format's own characters included; only the last rows are kept; a damaged line costs
// that line alone; the file is replaced whole, never left half written.

#include "extract/record_lines.h"
#include "extract/record_store.h"
#include "tests/support/folder_listing.h"
#include "tests/support/scratch_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

ExtractionRecord row(std::string archive, int second = 0)
{
    ExtractionRecord record;
    record.when = std::chrono::system_clock::time_point(1'765'000'000'000ms + std::chrono::seconds(second));
    record.archive = std::move(archive);
    record.extracted = true;
    record.filedAs = record.archive;
    record.folder = "/home/用户/下载/自动解压";
    return record;
}

std::vector<ExtractionRecord> everyKindOfRow()
{
    ExtractionRecord failed = row("坏\t的\\n名字.zip", 1);
    failed.extracted = false;
    failed.reason = {FailureKind::otherExitCode, 42};
    failed.filedAs = "坏\t的\\n名字(1).zip";
    ExtractionRecord cancelled = row("机密\n第二行\r.rar", 2);
    cancelled.extracted = false;
    cancelled.reason = {FailureKind::passwordCancelled, 0};
    cancelled.kind = RecordKind::passwordCancelled;
    cancelled.filedAs = "";
    cancelled.folder = "D:\\下载\\自动解压";
    ExtractionRecord unknownFolder = row("旧.7z", 3);
    unknownFolder.folder = "";
    return {row("好.zip"), failed, cancelled, unknownFolder};
}

TEST(RecordStore, WhatIsAppendedComesBackInTheNextRun)
{
    ScratchFolder folder;
    ASSERT_TRUE(folder.valid());
    const std::string path = folder / "record.tsv";
    const std::vector<ExtractionRecord> rows = everyKindOfRow();
    {
        RecordStore store(path);
        EXPECT_TRUE(store.rows().empty());  // no file yet: a first run
        for (const ExtractionRecord& added : rows)
            EXPECT_TRUE(store.append(added));
        EXPECT_EQ(store.rows(), rows);
    }
    RecordStore nextRun(path);
    EXPECT_EQ(nextRun.rows(), rows);
    // One line for the format and one per row: no name made a line of its own.
    const std::string text = readFile(path);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), static_cast<long>(rows.size() + 1));
}

TEST(RecordStore, EveryReasonKeepsItsMeaning)
{
    for (int kind = static_cast<int>(FailureKind::archiverNotStarted);
         kind <= static_cast<int>(FailureKind::passwordCancelled); ++kind) {
        ExtractionRecord failed = row("x.zip");
        failed.extracted = false;
        failed.reason = {static_cast<FailureKind>(kind), 7};
        const std::optional<ExtractionRecord> back = record_lines::recordOfLine(record_lines::lineOf(failed));
        ASSERT_TRUE(back.has_value()) << kind;
        EXPECT_EQ(back->reason, failed.reason) << kind;
    }
}

TEST(RecordStore, OnlyTheLastThousandRowsAreKept)
{
    ScratchFolder folder;
    const std::string path = folder / "record.tsv";
    {
        RecordStore store(path);
        for (int i = 0; i < 1005; ++i)
            store.append(row(std::to_string(i) + ".zip", i));
        const std::vector<ExtractionRecord> kept = store.rows();
        ASSERT_EQ(kept.size(), RecordStore::rowLimit);
        EXPECT_EQ(kept.front().archive, "5.zip");
        EXPECT_EQ(kept.back().archive, "1004.zip");
    }
    const std::vector<ExtractionRecord> nextRun = RecordStore(path).rows();
    ASSERT_EQ(nextRun.size(), RecordStore::rowLimit);
    EXPECT_EQ(nextRun.front().archive, "5.zip");

    // A file that holds more (written by hand, or by another version) is cut to the last ones too.
    std::string text(record_lines::header);
    text += '\n';
    for (int i = 0; i < 1002; ++i)
        text += record_lines::lineOf(row("m" + std::to_string(i) + ".zip", i)) + "\n";
    ASSERT_TRUE(writeFile(path, text));
    const std::vector<ExtractionRecord> cut = RecordStore(path).rows();
    ASSERT_EQ(cut.size(), RecordStore::rowLimit);
    EXPECT_EQ(cut.front().archive, "m2.zip");
}

TEST(RecordStore, ADamagedLineIsSkippedAndTheRestIsRead)
{
    const std::string good = record_lines::lineOf(row("好.zip"));
    const std::string other = record_lines::lineOf(row("另一个.rar", 5));
    const struct {
        const char* title;
        std::string line;
    } damaged[] = {
        {"cut short", good.substr(0, good.size() / 2)},
        {"a field too many", good + "\tmore"},
        {"a time that is no number", "x" + good},
        {"an unknown row kind", "1\t9\t0\t8\t0\t/w\ta.zip\t"},
        {"an unknown reason", "1\t1\t0\t999\t0\t/w\ta.zip\t"},
        {"extracted neither 0 nor 1", "1\t1\t2\t0\t0\t/w\ta.zip\t"},
        {"an escape that is none", "1\t1\t1\t0\t0\t/w\ta\\q.zip\t"},
        {"a lone backslash at the end", "1\t1\t1\t0\t0\t/w\ta.zip\t\\"},
        {"no archive name", "1\t1\t1\t0\t0\t/w\t\t"},
        {"bytes that are no text", std::string("\x00\xff\xfe\t\x01", 5)},
        {"empty", ""},
    };
    ScratchFolder folder;
    for (const auto& c : damaged) {
        SCOPED_TRACE(c.title);
        EXPECT_FALSE(record_lines::recordOfLine(c.line).has_value());
        const std::string path = folder / "record.tsv";
        ASSERT_TRUE(writeFile(path, std::string(record_lines::header) + "\n" + good + "\n" + c.line + "\n" + other));
        const std::vector<ExtractionRecord> rows = RecordStore(path).rows();
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0].archive, "好.zip");
        EXPECT_EQ(rows[1].archive, "另一个.rar");
    }
    // A line ended "\r\n" by an editor still reads.
    EXPECT_TRUE(record_lines::recordOfLine(good + "\r").has_value());
}

TEST(RecordStore, WhatIsNoRecordStartsAnEmptyOne)
{
    ScratchFolder folder;
    ASSERT_TRUE(makeFolder(folder / "a folder"));
    EXPECT_TRUE(RecordStore(folder / "a folder").rows().empty());
    ASSERT_TRUE(writeFile(folder / "binary", std::string(4096, '\0')));
    EXPECT_TRUE(RecordStore(folder / "binary").rows().empty());
    EXPECT_TRUE(RecordStore(folder / "missing").rows().empty());
}

// The file is written beside and renamed into place: no temporary file stays, and where the new
// file cannot be made, the old record is left as it was.
TEST(RecordStore, TheFileIsReplacedWholeOrNotAtAll)
{
    ScratchFolder folder;
    const std::string path = folder / "record.tsv";
    RecordStore store(path);
    ASSERT_TRUE(store.append(row("一.zip")));
    ASSERT_TRUE(store.append(row("二.zip")));
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"record.tsv"});
    EXPECT_EQ(RecordStore(path).rows().size(), 2u);

    // The record's folder gone: the row stays in memory and the write says it failed.
    RecordStore nowhere(folder / "gone/record.tsv");
    EXPECT_FALSE(nowhere.append(row("三.zip")));
    EXPECT_EQ(nowhere.rows().size(), 1u);
    EXPECT_FALSE(pathExists(folder / "gone"));
}

TEST(RecordStore, WithoutAFileTheRowsLiveInMemory)
{
    RecordStore store;
    EXPECT_TRUE(store.append(row("a.zip")));
    EXPECT_EQ(store.rows().size(), 1u);
}

}  // namespace

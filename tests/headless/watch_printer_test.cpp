// Which of the session's events become lines, and how often a long archive's share read does.

#include "headless/watch_printer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace std::chrono_literals;

// The printer writes JSON lines into lines; its wall clock is fixed at the epoch and its steady
// clock reads now, which only advance moves, so progress throttling depends on the test alone.
class HeadlessPrinter : public testing::Test {
protected:
    void advance(std::chrono::milliseconds by) { now += by; }
    std::vector<std::string> lines;
    std::chrono::steady_clock::time_point now{};
    WatchPrinter printer{event_lines::Format::json, [this](std::string_view line) { lines.emplace_back(line); },
                         PrinterClocks{[] { return std::chrono::system_clock::time_point(); }, [this] { return now; }}};
};

SessionStatus working(const std::string& archive, std::optional<int> percent = std::nullopt)
{
    return {.kind = SessionStatus::Kind::working, .archive = archive, .percent = percent};
}

// Trace: the start line comes first; the shares 5 to 55 arrive one second apart, and only those of
// seconds 5 and 10, 25 and 50, are printed, which makes three lines.
TEST_F(HeadlessPrinter, ProgressAtMostEveryFewSecondsPerArchive)
{
    printer.statusChanged(working("big.7z"));
    // The session says the share every second: only one in each interval is printed.
    for (int second = 1; second <= 11; ++second) {
        advance(1s);
        printer.statusChanged(working("big.7z", second * 5));
    }
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("\"start\""), std::string::npos);
    EXPECT_NE(lines[1].find("\"percent\":25"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("\"percent\":50"), std::string::npos) << lines[2];

    // A new archive starts its own count.
    printer.statusChanged(working("next.zip"));
    advance(1s);
    printer.statusChanged(working("next.zip", 10));
    EXPECT_EQ(lines.size(), 4u);
    // After a full progressInterval the next share of that archive is printed.
    advance(WatchPrinter::progressInterval);
    printer.statusChanged(working("next.zip", 60));
    EXPECT_EQ(lines.size(), 5u);
}

// Idle, done, failed and batch statuses print nothing; waiting for a download, the watching change
// and an appended record each give one line, in the order they are called.
TEST_F(HeadlessPrinter, BatchSummariesHaveNoLineOfTheirOwn)
{
    printer.statusChanged({.kind = SessionStatus::Kind::idle, .watching = true});
    printer.statusChanged({.kind = SessionStatus::Kind::done});
    printer.statusChanged({.kind = SessionStatus::Kind::failed, .archive = "x.zip"});
    printer.statusChanged({.kind = SessionStatus::Kind::batch, .counts = {1, 1, 0}});
    EXPECT_TRUE(lines.empty());

    printer.statusChanged({.kind = SessionStatus::Kind::waitingForDownload, .archive = "x.zip"});
    printer.watchingChanged(true, "/srv/x");
    // An appended record is what produces the "end" line for an archive.
    printer.recordAppended({{}, "x.zip", true, {}, "x.zip", "/srv/x"});
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("\"waiting_for_download\""), std::string::npos);
    EXPECT_NE(lines[1].find("\"watching\""), std::string::npos);
    EXPECT_NE(lines[2].find("\"end\""), std::string::npos);
}

}  // namespace

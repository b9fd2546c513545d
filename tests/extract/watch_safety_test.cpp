// What keeps the watched folder safe: the folder is the one chosen at the start, the root and the
// home folder are refused, archives out of archives are followed only so deep, nothing is extracted
// without free space to spare, and an archiver that does nothing is stopped.

#include "extract/auto_extract_session.h"
#include "extract_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <optional>
#include <ostream>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

ExtractionTiming immediate()
{
    ExtractionTiming timing;
    timing.settleTime = 0ms;
    return timing;
}

class ExtractSafety : public ExtractInFolderTest {
protected:
    std::string inFolder(const std::string& name) const { return folder.path() + "/" + name; }
    std::string inStorage(const std::string& name) const
    {
        return folder.path() + "/" + storageFolderName + "/" + name;
    }
};

TEST_F(ExtractSafety, TheFolderIsTheOneChosenAtTheStartWhateverTheBoxSaysLater)
{
    AutoExtractSession extractor{window.sink(), nullptr, asBlock(testBundle()), immediate()};
    start(extractor);
    TemporaryFolder typedHalfway;
    writeArchive(typedHalfway.path() + "/other.zip", ArchiveKind::zip, {{"other.txt", "o"}});
    window.writeFolderText(typedHalfway.path());
    writeArchive(inFolder("a.zip"), ArchiveKind::zip, {{"a.txt", "a"}});

    extractor.runExtractionPass();

    EXPECT_EQ(readFile(inFolder("a.txt")), "a");
    EXPECT_TRUE(pathExists(inStorage("a.zip")));
    EXPECT_EQ(topLevelNames(typedHalfway.path()), std::set<std::string>{"other.zip"});
}

// Sets an environment variable for the lifetime of the object.
class EnvironmentVariable {
public:
    EnvironmentVariable(const char* name, const std::string& value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            saved_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~EnvironmentVariable()
    {
        if (saved_)
            ::setenv(name_, saved_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> saved_;
};

TEST_F(ExtractSafety, RootAndHomeFolderAreRefused)
{
    const EnvironmentVariable home("HOME", folder.path());
    for (const std::string& chosen : {std::string("/"), std::string("//"), folder.path(), folder.path() + "/."}) {
        RecordingWindow box{chosen};
        RecordingDialogs answers;
        AutoExtractSession extractor{box.sink(), nullptr, asBlock(testBundle()), immediate()};

        pressStart(extractor, box, answers);

        ASSERT_EQ(answers.messages.size(), 1u) << chosen;
        EXPECT_EQ(answers.messages[0].rfind("不能把根文件夹或主文件夹设为自动解压文件夹：", 0), 0u) << chosen;
        EXPECT_TRUE(box.events().empty()) << chosen;
    }
    EXPECT_TRUE(topLevelNames(folder.path()).empty());
    EXPECT_FALSE(pathExists("/" + toolFolderName));
}

TEST_F(ExtractSafety, ArchivesOutOfArchivesAreFollowedFourLevelsDeep)
{
    AutoExtractSession extractor{window.sink(), nullptr, asBlock(testBundle()), immediate()};
    start(extractor);
    // l0.zip holds l1.zip, which holds l2.zip … l5.zip holds deep.txt.
    std::string bytes = archiveBytes(ArchiveKind::zip, {{"deep.txt", "six levels down"}});
    for (int level = 5; level >= 1; --level)
        bytes = archiveBytes(ArchiveKind::zip, {{"l" + std::to_string(level) + ".zip", bytes}});
    writeFile(inFolder("l0.zip"), bytes);

    // Each pass handles what the one before brought out; a few more than needed show it stops.
    for (int pass = 0; pass < 10; ++pass)
        extractor.runExtractionPass();

    for (int level = 0; level <= 4; ++level)
        EXPECT_TRUE(pathExists(inStorage("l" + std::to_string(level) + ".zip"))) << level;
    EXPECT_TRUE(pathExists(inStorage("l5.zip")));
    EXPECT_FALSE(pathExists(inFolder("deep.txt")));
    EXPECT_EQ(window.label(), "解压失败：l5.zip（压缩包嵌套过深）");
}

// Of the records of one dropped family, beside other.zip (dropped later, which must have been
// extracted): how many were extracted, and how many filed unextracted for the reason given. Each
// of them must have been filed.
struct FamilyOutcome {
    int extracted = 0;
    int refused = 0;
};

FamilyOutcome outcomeOfFamily(const std::vector<ExtractionRecord>& records, const std::string& reason)
{
    FamilyOutcome outcome;
    for (const ExtractionRecord& record : records) {
        if (record.archive == "other.zip") {
            EXPECT_TRUE(record.extracted);
            continue;
        }
        EXPECT_FALSE(record.filedAs.empty()) << record.archive;
        if (record.extracted)
            ++outcome.extracted;
        else if (reasonText(record.reason) == reason)
            ++outcome.refused;
    }
    return outcome;
}

// Breadth as well as depth: all that comes out of one dropped archive shares one budget of archiver
// runs (here 5); the rest is filed unextracted, and another dropped archive has a budget of its own.
TEST_F(ExtractSafety, ArchivesOutOfOneArchiveShareOneBudgetOfRuns)
{
    ExtractionTiming timing = immediate();
    timing.runsPerDroppedArchive = 5;
    AutoExtractSession extractor{window.sink(), nullptr, asBlock(testBundle()), timing};
    start(extractor);
    // wide.zip holds a1.zip … a3.zip, each holding two more: 1 + 3 + 6 runs would be needed.
    ArchiveContents outer;
    for (int a = 1; a <= 3; ++a) {
        ArchiveContents middle;
        for (int b = 1; b <= 2; ++b) {
            const std::string name = "b" + std::to_string(a) + std::to_string(b);
            middle[name + ".zip"] = archiveBytes(ArchiveKind::zip, {{name + ".txt", name}});
        }
        outer["a" + std::to_string(a) + ".zip"] = archiveBytes(ArchiveKind::zip, middle);
    }
    writeArchive(inFolder("wide.zip"), ArchiveKind::zip, outer);

    for (int pass = 0; pass < 6; ++pass)
        extractor.runExtractionPass();
    writeArchive(inFolder("other.zip"), ArchiveKind::zip, {{"other.txt", "o"}});
    extractor.runExtractionPass();

    const FamilyOutcome family = outcomeOfFamily(extractor.records(), "压缩包内的压缩包过多");
    EXPECT_EQ(family.extracted, 5);
    EXPECT_EQ(family.refused, 5);
    EXPECT_EQ(readFile(inFolder("other.txt")), "o");
}

// All that comes out of one dropped archive shares a budget of files and of bytes written too:
// wide.zip holds a1.zip … a3.zip, each holding two files of 10,000 bytes. Once the family's share is
// spent the rest is filed unextracted, and another dropped archive has a budget of its own.
struct ShareCase {
    const char* title;
    // Sets the family's budget; wideBytes is what extracting wide.zip writes.
    void (*limit)(ExtractionTiming& timing, std::uint64_t wideBytes);
    int extracted;  // wide.zip and the inner archives extracted
    const char* reason;
};

void PrintTo(const ShareCase& given, std::ostream* out)
{
    *out << given.title;
}

class ExtractFamilyShare : public ExtractSafety, public testing::WithParamInterface<ShareCase> {};

TEST_P(ExtractFamilyShare, OnceSpentTheRestIsFiledUnextracted)
{
    ArchiveContents outer;
    for (int a = 1; a <= 3; ++a) {
        ArchiveContents inner;
        for (int b = 1; b <= 2; ++b)
            inner["b" + std::to_string(a) + std::to_string(b) + ".txt"] = randomBytes(10000, a * 10 + b);
        outer["a" + std::to_string(a) + ".zip"] = archiveBytes(ArchiveKind::zip, inner);
    }
    std::uint64_t wideBytes = 0;
    for (const auto& [name, bytes] : outer)
        wideBytes += bytes.size();
    ExtractionTiming timing = immediate();
    GetParam().limit(timing, wideBytes);
    AutoExtractSession extractor{window.sink(), nullptr, asBlock(testBundle()), timing};
    start(extractor);
    writeArchive(inFolder("wide.zip"), ArchiveKind::zip, outer);

    for (int pass = 0; pass < 3; ++pass)
        extractor.runExtractionPass();
    writeArchive(inFolder("other.zip"), ArchiveKind::zip, {{"other.txt", "o"}});
    extractor.runExtractionPass();

    const FamilyOutcome family = outcomeOfFamily(extractor.records(), GetParam().reason);
    EXPECT_EQ(family.extracted, GetParam().extracted);
    EXPECT_EQ(family.refused, 4 - GetParam().extracted);
    EXPECT_EQ(readFile(inFolder("other.txt")), "o");
    EXPECT_EQ(topLevelNames(folder.path()).count("b31.txt"), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExtractFamilyShare,
    testing::Values(
        // wide.zip extracts three files, a1.zip two more: five.
        ShareCase{"FiveFiles", [](ExtractionTiming& timing, std::uint64_t) { timing.filesPerDroppedArchive = 5; }, 2,
                  "解压出的文件过多"},
        // wide.zip's bytes and a1.zip's, and one byte more: a2.zip still runs, a3.zip no longer.
        ShareCase{"BytesOfTwoInnerArchives",
                  [](ExtractionTiming& timing, std::uint64_t wideBytes) {
                      timing.bytesPerDroppedArchive = wideBytes + 20000 + 1;
                  },
                  3, "解压出的数据过多"},
        // What the dropped archive alone writes spends it.
        ShareCase{"BytesOfTheDroppedArchive",
                  [](ExtractionTiming& timing, std::uint64_t wideBytes) { timing.bytesPerDroppedArchive = wideBytes; },
                  1, "解压出的数据过多"}),
    [](const testing::TestParamInfo<ShareCase>& info) { return std::string(info.param.title); });

// A link is no archive of the folder's: it may lead outside, or to an archive already filed.
TEST_F(ExtractSafety, ALinkNamedLikeAnArchiveIsPassedOver)
{
    AutoExtractSession extractor{window.sink(), nullptr, asBlock(testBundle()), immediate()};
    start(extractor);
    TemporaryFolder elsewhere;
    const std::string outside = elsewhere.path() + "/outside.zip";
    writeArchive(outside, ArchiveKind::zip, {{"outside.txt", "o"}});
    fs::create_symlink(outside, inFolder("linked.zip"));

    extractor.runExtractionPass();

    EXPECT_TRUE(window.events().empty());
    EXPECT_TRUE(extractor.records().empty());
    EXPECT_FALSE(pathExists(inFolder("outside.txt")));
    EXPECT_TRUE(fs::is_symlink(inFolder("linked.zip")));
    EXPECT_TRUE(pathExists(outside));
}

// An archive holding a link to where it is filed itself: once filed, the link would lead to it and
// it would be extracted again at every check, until the disk is full.
TEST_F(ExtractSafety, AnArchiveThatExtractsALinkToItselfIsExtractedOnce)
{
    TemporaryFolder work;
    writeFile(work.path() + "/payload.txt", "payload");
    fs::create_symlink(storageFolderName + "/self.zip", work.path() + "/again.zip");
    if (!pathExists("/usr/bin/zip"))
        GTEST_SKIP() << "zip is not installed";
    ASSERT_EQ(runTool({"/usr/bin/zip", "-q", "-y", "self.zip", "payload.txt", "again.zip"}, work.path()), 0);
    fs::copy_file(work.path() + "/self.zip", inFolder("self.zip"));
    AutoExtractSession extractor{window.sink(), nullptr, asBlock(testBundle()), immediate()};
    start(extractor);

    for (int pass = 0; pass < 3; ++pass)
        extractor.runExtractionPass();

    ASSERT_TRUE(fs::is_symlink(inFolder("again.zip"))) << "the archive's link was not made";
    EXPECT_TRUE(pathExists(inStorage("self.zip")));
    EXPECT_EQ(readFile(inFolder("payload.txt")), "payload");
    EXPECT_FALSE(pathExists(inFolder("payload(1).txt")));
    EXPECT_EQ(extractor.records().size(), 1u);
    EXPECT_EQ(window.events(), (std::vector<std::string>{startedLabel("self.zip"), doneLabel}));
}

// A second name of an archive filed already is filed unextracted; the same archive moved back out
// of storage by the user is extracted again, as the user wants.
struct SecondNameCase {
    const char* title;
    // Brings the filed storage/x.zip back into the folder as again.zip.
    void (*bringBack)(const std::string& filed, const std::string& again);
    bool extractedAgain;
};

void PrintTo(const SecondNameCase& given, std::ostream* out)
{
    *out << given.title;
}

class ExtractSecondName : public ExtractSafety, public testing::WithParamInterface<SecondNameCase> {};

TEST_P(ExtractSecondName, IsExtractedAgainOnlyWhenItLeftStorage)
{
    AutoExtractSession extractor{window.sink(), nullptr, asBlock(testBundle()), immediate()};
    start(extractor);
    writeArchive(inFolder("x.zip"), ArchiveKind::zip, {{"payload.txt", "payload"}});
    extractor.runExtractionPass();
    ASSERT_TRUE(pathExists(inStorage("x.zip")));

    GetParam().bringBack(inStorage("x.zip"), inFolder("again.zip"));
    extractor.runExtractionPass();

    ASSERT_EQ(extractor.records().size(), 2u);
    const ExtractionRecord again = extractor.records()[1];
    EXPECT_EQ(again.archive, "again.zip");
    EXPECT_EQ(again.extracted, GetParam().extractedAgain);
    EXPECT_EQ(pathExists(inFolder("payload(1).txt")), GetParam().extractedAgain);
    if (!GetParam().extractedAgain) {
        EXPECT_EQ(reasonText(again.reason), "已解压过");
    }
    EXPECT_FALSE(again.filedAs.empty());
    EXPECT_FALSE(pathExists(inFolder("again.zip")));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExtractSecondName,
    testing::Values(
        SecondNameCase{"AHardLink",
                       [](const std::string& filed, const std::string& again) { fs::create_hard_link(filed, again); },
                       false},
        SecondNameCase{"MovedBack",
                       [](const std::string& filed, const std::string& again) { fs::rename(filed, again); }, true}),
    [](const testing::TestParamInfo<SecondNameCase>& info) { return std::string(info.param.title); });

// An archive holding two names of one inner archive (a RAR hard link): the inner archive is
// extracted once, and the second name is filed unextracted.
TEST_F(ExtractSafety, AnInnerArchiveUnderTwoNamesIsExtractedOnce)
{
    if (rarProgram().empty())
        GTEST_SKIP() << "rar is not installed";
    TemporaryFolder work;
    writeArchive(work.path() + "/inner.zip", ArchiveKind::zip, {{"payload.txt", "payload"}});
    fs::create_hard_link(work.path() + "/inner.zip", work.path() + "/twin.zip");
    ASSERT_EQ(runTool({rarProgram(), "a", "-idq", "-oh", inFolder("outer.rar"), "inner.zip", "twin.zip"}, work.path()),
              0);
    AutoExtractSession extractor{window.sink(), nullptr, asBlock(testBundle()), immediate()};
    start(extractor);

    for (int pass = 0; pass < 3; ++pass)
        extractor.runExtractionPass();

    ASSERT_EQ(extractor.records().size(), 3u);
    EXPECT_EQ(readFile(inFolder("payload.txt")), "payload");
    EXPECT_FALSE(pathExists(inFolder("payload(1).txt")));
    int refused = 0;
    for (const ExtractionRecord& record : extractor.records()) {
        EXPECT_FALSE(record.filedAs.empty()) << record.archive;
        refused += !record.extracted && reasonText(record.reason) == "已解压过" ? 1 : 0;
    }
    EXPECT_EQ(refused, 1);
}

TEST_F(ExtractSafety, NothingIsExtractedWithoutFreeSpaceAboveTheReserve)
{
    ExtractionTiming timing = immediate();
    timing.freeSpaceReserve = std::numeric_limits<std::uint64_t>::max() / 2;
    AutoExtractSession extractor{window.sink(), nullptr, asBlock(testBundle()), timing};
    start(extractor);
    writeArchive(inFolder("a.zip"), ArchiveKind::zip, {{"a.txt", "a"}});
    writeArchive(inFolder("b.zip"), ArchiveKind::zip, {{"b.txt", "b"}});

    extractor.runExtractionPass();

    EXPECT_EQ(window.events(), (std::vector<std::string>{startedLabel("a.zip"), failedLabel("a.zip", "磁盘空间不足")}));
    EXPECT_TRUE(pathExists(inFolder("a.zip")));
    EXPECT_TRUE(pathExists(inFolder("b.zip")));
    EXPECT_FALSE(pathExists(inFolder("a.txt")));
}

// An archiver that is a script: the watchdog judges it by what it reads and writes.
struct IdleCase {
    const char* title;
    const char* script;
    bool stopped;
};

class ExtractWatchdog : public ExtractSafety, public testing::WithParamInterface<IdleCase> {};

TEST_P(ExtractWatchdog, StopsAnArchiverThatDoesNothingAndNeverOneThatProgresses)
{
    const std::string bundle = makeArchiverBundle(GetParam().script);
    ExtractionTiming timing = immediate();
    timing.archiverIdleLimit = 1s;
    AutoExtractSession extractor{window.sink(), nullptr, asBlock(bundle), timing};
    start(extractor);
    writeArchive(inFolder("a.zip"), ArchiveKind::zip, {{"a.txt", "a"}});

    extractor.runExtractionPass();

    const std::string result = GetParam().stopped ? failedLabel("a.zip", "解压程序无响应") : doneLabel;
    EXPECT_EQ(window.events(), (std::vector<std::string>{startedLabel("a.zip"), result}));
    EXPECT_TRUE(pathExists(inStorage("a.zip")));
    // The sleeping archiver would end on its own after 60 s with success.
    if (!GetParam().stopped) {
        EXPECT_EQ(readFile(inFolder("progress.txt")), "x\nx\nx\nx\nx\nx\nx\nx\n");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExtractWatchdog,
    testing::Values(
        IdleCase{"Idle", "#!/bin/sh\nexec sleep 60\n", true},
        IdleCase{"SlowButProgressing",
                 "#!/bin/sh\nfor i in 1 2 3 4 5 6 7 8; do echo x >> \"${6}progress.txt\"; sleep 0.4; done\n", false}),
    [](const testing::TestParamInfo<IdleCase>& info) { return info.param.title; });

// The label tells how far the archiver has read once it has taken a second.
TEST_F(ExtractSafety, ALongExtractionShowsHowMuchOfTheArchiveWasRead)
{
    // An archiver that reads its archive (the sixth argument) a line every 0.4 s with the shell's
    // own read, so the bytes it has read grow step by step.
    const std::string bundle = makeArchiverBundle("#!/bin/sh\nwhile read -r line; do sleep 0.4; done < \"$5\"\n");
    AutoExtractSession extractor{window.sink(), nullptr, asBlock(bundle), immediate()};
    start(extractor);
    std::string lines;
    for (int line = 0; line < 8; ++line)
        lines += std::string(2000, 'a' + line) + "\n";
    writeFile(inFolder("a.zip"), lines);

    extractor.runExtractionPass();

    std::vector<int> shown;
    const std::string prefix = startedLabel("a.zip") + "  ";
    for (const std::string& event : window.allEvents())
        if (event.rfind(prefix, 0) == 0 && event.back() == '%')
            shown.push_back(std::stoi(event.substr(prefix.size())));
    ASSERT_FALSE(shown.empty()) << "no progress was shown";
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
    EXPECT_GE(shown.back(), 30);
    EXPECT_LE(shown.back(), 99);
    EXPECT_EQ(window.events().back(), doneLabel);
    EXPECT_EQ(window.label(), "处理完毕！");
}

// Each failure says why, in a few words; the record keeps every result.
struct ReasonCase {
    const char* title;
    std::function<void(const std::string& path)> make;
    const char* reason;
};

class ExtractFailureReason : public ExtractSafety, public testing::WithParamInterface<ReasonCase> {};

TEST_P(ExtractFailureReason, IsShownAfterTheName)
{
    AutoExtractSession extractor{window.sink(), nullptr, asBlock(testBundle()), immediate()};
    start(extractor);
    GetParam().make(inFolder("x.zip"));

    extractor.runExtractionPass();

    EXPECT_EQ(window.events(),
              (std::vector<std::string>{startedLabel("x.zip"), failedLabel("x.zip", GetParam().reason)}));
    const std::vector<ExtractionRecord> records = extractor.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(reasonText(records[0].reason), GetParam().reason);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExtractFailureReason,
    testing::Values(
        ReasonCase{"NotAnArchive", [](const std::string& path) { writeFile(path, "plain text"); }, "格式不支持"},
        ReasonCase{"DamagedData",
                   [](const std::string& path) {
                       // Random bytes stay stored inside the deflate stream: byte 100 is a.txt's data.
                       std::string bytes = archiveBytes(ArchiveKind::zip, {{"a.txt", randomBytes(4096, 5)}});
                       bytes[100] = static_cast<char>(bytes[100] ^ 0x55);
                       writeFile(path, bytes);
                   },
                   "文件损坏"},
        ReasonCase{
            "NothingInIt",
            [](const std::string& path) { writeFile(path, std::string("PK\x05\x06", 4) + std::string(18, '\0')); },
            "没有可解压的文件"}),
    [](const testing::TestParamInfo<ReasonCase>& info) { return info.param.title; });

}  // namespace

// Why an archive failed, as the window says it: from the archiver's exit code and the cause on its
// last cause line, never from the words of its messages, which name the archive's path and the
// names stored in it.

#include "common/archiver_contract.h"
#include "extract/auto_extract_session.h"
#include "extract/failure_reasons.h"
#include "extract_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <ostream>

namespace fs = std::filesystem;

namespace {

using common::FailureCause;

// A message line as the archiver writes one, naming an archive in a folder called "volume".
const std::string volumePathMessage =
    "WinRAR.exe: \"/home/u/volume 2 (first volume)/x.zip\": the archive is damaged: Truncated input\n";

std::string withCause(const std::string& messages, FailureCause cause)
{
    return messages + common::causeLine(cause);
}

struct ReasonRow {
    const char* title;
    bool started;
    bool stoppedIdle;
    int exitStatus;
    std::string errorOutput;
    FailureKind kind;
    const char* text;
};

void PrintTo(const ReasonRow& row, std::ostream* out)
{
    *out << row.title;
}

WatchedRun runOf(const ReasonRow& row)
{
    WatchedRun run;
    run.started = row.started;
    run.stoppedIdle = row.stoppedIdle;
    run.exitStatus = row.exitStatus;
    run.errorOutput = row.errorOutput;
    return run;
}

class FailureReasonTable : public testing::TestWithParam<ReasonRow> {};

TEST_P(FailureReasonTable, ComesFromTheExitCodeAndTheCauseLine)
{
    const FailureReason reason = failureReason(runOf(GetParam()));
    EXPECT_EQ(reason.kind, GetParam().kind);
    EXPECT_EQ(reasonText(reason), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, FailureReasonTable,
    testing::Values(
        ReasonRow{"NotStarted", false, false, -1, "", FailureKind::archiverNotStarted, "无法启动解压程序"},
        ReasonRow{"StoppedIdle", true, true, -1, "", FailureKind::archiverUnresponsive, "解压程序无响应"},
        ReasonRow{"EndedBySignal", true, false, -1, "", FailureKind::interrupted, "解压被中断"},
        ReasonRow{"Interrupted", true, false, 255, withCause("", FailureCause::none), FailureKind::interrupted,
                  "解压被中断"},
        ReasonRow{"Skipped", true, false, 1, withCause("", FailureCause::none), FailureKind::filesSkipped,
                  "部分文件被跳过"},
        ReasonRow{"Encrypted7z", true, false, 2, withCause("", FailureCause::encrypted7zUnsupported),
                  FailureKind::encrypted7zUnsupported, "不支持加密的 7z"},
        ReasonRow{"Unsupported", true, false, 2, withCause("", FailureCause::unsupportedFormat),
                  FailureKind::unsupportedFormat, "格式不支持"},
        ReasonRow{"VolumeMissing", true, false, 2, withCause("", FailureCause::missingVolume),
                  FailureKind::missingVolume, "分卷不全"},
        ReasonRow{"DamagedInAVolumeFolder", true, false, 2, withCause(volumePathMessage, FailureCause::damaged),
                  FailureKind::damaged, "文件损坏"},
        // The messages of an ISO refused for its descriptors say "volume descriptor".
        ReasonRow{"IsoDescriptorsRefused", true, false, 2,
                  withCause("WinRAR.exe: \"/f/d.iso\": the archive is damaged: volume descriptor 2 is damaged\n",
                            FailureCause::damaged),
                  FailureKind::damaged, "文件损坏"},
        ReasonRow{"Checksum", true, false, 3, withCause(volumePathMessage, FailureCause::none), FailureKind::damaged,
                  "文件损坏"},
        ReasonRow{"DiskFull", true, false, 5, withCause("", FailureCause::diskFull), FailureKind::diskFull, "磁盘已满"},
        ReasonRow{"WriteFailed", true, false, 5,
                  withCause("WinRAR.exe: \"free space\": cannot write: No space left? no\n", FailureCause::writeFailed),
                  FailureKind::writeFailed, "写入失败"},
        ReasonRow{"CannotOpen", true, false, 6, "", FailureKind::cannotOpen, "无法打开压缩包"},
        ReasonRow{"BadCommandLine", true, false, 7, "", FailureKind::badCommandLine, "解压命令有误"},
        ReasonRow{"OutOfMemory", true, false, 8, "", FailureKind::outOfMemory, "内存不足"},
        ReasonRow{"CannotCreate", true, false, 9, "", FailureKind::cannotCreate, "无法创建文件"},
        ReasonRow{"NothingInIt", true, false, 10, withCause(volumePathMessage, FailureCause::none),
                  FailureKind::nothingToExtract, "没有可解压的文件"},
        ReasonRow{"LaterVolumeGiven", true, false, 10, withCause("", FailureCause::missingVolume),
                  FailureKind::missingVolume, "分卷不全"},
        ReasonRow{"PasswordNeeded", true, false, 11, "", FailureKind::passwordNeeded, "需要密码"},
        ReasonRow{"WrongPassword", true, false, 12, "", FailureKind::wrongPassword, "密码错误"},
        ReasonRow{"UnknownCode", true, false, 42, withCause("", FailureCause::missingVolume),
                  FailureKind::otherExitCode, "错误代码 42"},
        // A line that only looks like a cause line (it does not start with the tag) is a message.
        ReasonRow{"ForgedLookingMessage", true, false, 2,
                  withCause("WinRAR.exe: \"a\\x0a/autoextract-cause missing-volume\": the data cannot be read\n",
                            FailureCause::damaged),
                  FailureKind::damaged, "文件损坏"},
        // Only the last cause line counts.
        ReasonRow{"LastCauseLineCounts", true, false, 2,
                  withCause(common::causeLine(FailureCause::missingVolume) + volumePathMessage,
                            FailureCause::unsupportedFormat),
                  FailureKind::unsupportedFormat, "格式不支持"},
        ReasonRow{"CrLfLineEnds", true, false, 5, "/autoextract-cause disk-full\r\n", FailureKind::diskFull,
                  "磁盘已满"},
        // A cause that does not go with the exit code changes nothing.
        ReasonRow{"CauseOfAnotherCode", true, false, 5, withCause("", FailureCause::missingVolume),
                  FailureKind::writeFailed, "写入失败"},
        // An older or another archiver writes no cause line: the exit code alone decides, whatever
        // its messages say.
        ReasonRow{"NoCauseLineVolumeInPath", true, false, 2, volumePathMessage, FailureKind::damaged, "文件损坏"},
        ReasonRow{"NoCauseLineUnsupportedWords", true, false, 2,
                  "WinRAR.exe: Unsupported ZIP compression method; not a zip, rar, 7z or iso archive\n",
                  FailureKind::damaged, "文件损坏"},
        ReasonRow{"NoCauseLineNoSpaceWords", true, false, 5,
                  "WinRAR.exe: \"a\": cannot write: No space left on device\n", FailureKind::writeFailed, "写入失败"},
        ReasonRow{"NoCauseLineFirstVolumeWords", true, false, 10, "WinRAR.exe: not the first volume of its set\n",
                  FailureKind::nothingToExtract, "没有可解压的文件"},
        ReasonRow{"UnknownCauseSpelling", true, false, 2, "/autoextract-cause volume\n", FailureKind::damaged,
                  "文件损坏"}),
    [](const testing::TestParamInfo<ReasonRow>& info) { return info.param.title; });

TEST(FailureReasonText, ThePassOwnReasonsAndTheLabel)
{
    EXPECT_EQ(reasonText({FailureKind::archiverNotInstalled}), "无法安装解压程序");
    EXPECT_EQ(reasonText({FailureKind::noFreeSpace}), "磁盘空间不足");
    EXPECT_EQ(reasonText({FailureKind::nestedTooDeep}), "压缩包嵌套过深");
    EXPECT_EQ(reasonText({FailureKind::tooManyNested}), "压缩包内的压缩包过多");
    EXPECT_EQ(reasonText({FailureKind::tooManyFilesExtracted}), "解压出的文件过多");
    EXPECT_EQ(reasonText({FailureKind::tooMuchDataExtracted}), "解压出的数据过多");
    EXPECT_EQ(reasonText({FailureKind::alreadyFiled}), "已解压过");
    EXPECT_EQ(window_texts::statusText({SessionStatus::Kind::failed, "x.zip", std::nullopt, {FailureKind::damaged}}),
              "解压失败：x.zip（文件损坏）");
}

TEST(FailureCauseLine, EverySpellingReadsBack)
{
    for (const FailureCause cause :
         {FailureCause::none, FailureCause::unsupportedFormat, FailureCause::encrypted7zUnsupported,
          FailureCause::missingVolume, FailureCause::damaged, FailureCause::diskFull, FailureCause::writeFailed}) {
        EXPECT_EQ(common::causeFromWireSpelling(common::wireSpelling(cause)), cause);
        EXPECT_EQ(common::lastFailureCause(common::causeLine(cause)), cause);
    }
}

// What a run wrote, as the archiver's written line gives it: only a line that the tag starts and
// that holds two decimal numbers counts, and the last such line.
struct WrittenLineRow {
    const char* title;
    std::string errorOutput;
    std::optional<common::WrittenTotals> totals;
};

void PrintTo(const WrittenLineRow& row, std::ostream* out)
{
    *out << row.title;
}

class WrittenLineTable : public testing::TestWithParam<WrittenLineRow> {};

TEST_P(WrittenLineTable, ReadsTheTotalsOfTheLastWrittenLine)
{
    EXPECT_EQ(common::lastWrittenTotals(GetParam().errorOutput), GetParam().totals);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, WrittenLineTable,
    testing::Values(
        WrittenLineRow{"OwnLine", common::writtenLine({12, 40960}), common::WrittenTotals{12, 40960}},
        WrittenLineRow{"BeforeTheCauseLine",
                       "WinRAR.exe: \"a\": damaged\n" + common::writtenLine({1, 2}) +
                           common::causeLine(FailureCause::damaged),
                       common::WrittenTotals{1, 2}},
        WrittenLineRow{"LastOneCounts", common::writtenLine({1, 1}) + common::writtenLine({0, 18446744073709551615u}),
                       common::WrittenTotals{0, 18446744073709551615u}},
        WrittenLineRow{"CarriageReturn", "/autoextract-written 3 4\r\n", common::WrittenTotals{3, 4}},
        WrittenLineRow{"None", "WinRAR.exe: no files to extract\n", std::nullopt},
        WrittenLineRow{"InsideAMessage", "WinRAR.exe: \"/autoextract-written 1 1\": skipped\n", std::nullopt},
        WrittenLineRow{"OneNumber", "/autoextract-written 7\n", std::nullopt},
        WrittenLineRow{"ThreeNumbers", "/autoextract-written 1 2 3\n", std::nullopt},
        WrittenLineRow{"Signed", "/autoextract-written -1 2\n", std::nullopt},
        WrittenLineRow{"TooLarge", "/autoextract-written 1 18446744073709551616\n", std::nullopt},
        WrittenLineRow{"NotDecimal", "/autoextract-written 0x10 2\n", std::nullopt}),
    [](const testing::TestParamInfo<WrittenLineRow>& info) { return std::string(info.param.title); });

// The pass with the real archiver in a watched folder whose path says "volume": the archiver's
// messages name that path, and the window shows each archive's true reason.
class ExtractReasonInVolumeFolder : public testing::Test {
protected:
    void SetUp() override
    {
        if (builtArchiver().empty())
            GTEST_SKIP() << "the archiver is not built";
    }
    static std::string madeFolder(const std::string& path)
    {
        fs::create_directories(path);
        return path;
    }
    std::string inFolder(const std::string& name) const { return watched + "/" + name; }
    // One pass over the folder, which holds only name: the label and the record give reason.
    void expectReason(const std::string& name, const std::string& reason)
    {
        ExtractionTiming timing;
        timing.settleTime = std::chrono::milliseconds(0);
        AutoExtractSession extractor{window.sink(), nullptr, asBlock(testBundle()), timing};
        pressStart(extractor, window, dialogs);
        ASSERT_TRUE(dialogs.messages.empty()) << dialogs.messages.front();
        window.forgetEvents();

        extractor.runExtractionPass();

        EXPECT_EQ(window.events(), (std::vector<std::string>{startedLabel(name), failedLabel(name, reason)}));
        const std::vector<ExtractionRecord> records = extractor.records();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(reasonText(records[0].reason), reason);
    }

    TemporaryFolder outer;
    const std::string watched = madeFolder(outer.path() + "/volume 2 (first volume)");
    RecordingWindow window{watched};
    RecordingDialogs dialogs;
};

TEST_F(ExtractReasonInVolumeFolder, ADamagedZipIsDamaged)
{
    // Byte 100 lies in a.txt's data, which random bytes leave stored in the deflate stream.
    std::string bytes = archiveBytes(ArchiveKind::zip, {{"a.txt", randomBytes(4096, 5)}});
    bytes[100] = static_cast<char>(bytes[100] ^ 0x55);
    writeFile(inFolder("x.zip"), bytes);
    expectReason("x.zip", "文件损坏");
}

TEST_F(ExtractReasonInVolumeFolder, AnIsoRefusedForItsVolumeDescriptorsIsDamaged)
{
    // The second descriptor (Joliet's) no longer carries its mark: the image is refused with a
    // message about its "volume descriptor".
    std::string image = archiveBytes(ArchiveKind::iso, {{"f.txt", "hello\n"}});
    ASSERT_GT(image.size(), 18u * 2048);
    ASSERT_EQ(image.substr(17 * 2048 + 1, 5), "CD001");
    image.replace(17 * 2048 + 1, 5, "XXXXX");
    writeFile(inFolder("disc.iso"), image);
    expectReason("disc.iso", "文件损坏");
}

TEST_F(ExtractReasonInVolumeFolder, PlainTextIsAnUnsupportedFormat)
{
    writeFile(inFolder("x.zip"), "plain text, no archive");
    expectReason("x.zip", "格式不支持");
}

// 7-Zip's AES is read: an encrypted 7z waits for its password like any encrypted archive.
TEST_F(ExtractReasonInVolumeFolder, AnEncrypted7zNeedsItsPassword)
{
    TemporaryFolder source;
    writeFile(source.path() + "/secret.txt", "top secret\n");
    ASSERT_EQ(
        runTool({"/usr/bin/7zz", "a", "-bso0", "-bsp0", "-pSecret", inFolder("e.7z"), "secret.txt"}, source.path()), 0);
    expectReason("e.7z", "需要密码");
}

TEST_F(ExtractReasonInVolumeFolder, NoRoomAboveTheArchiversReserveIsADiskFull)
{
    // The archiver's test hook: a reserve no disk has above it, so the first file finds no room.
    ::setenv("AUTOEXTRACT_ARCHIVER_SPACE_RESERVE", "18000000000000000000", 1);
    struct Unset {
        ~Unset() { ::unsetenv("AUTOEXTRACT_ARCHIVER_SPACE_RESERVE"); }
    } unsetAtEnd;
    writeArchive(inFolder("x.zip"), ArchiveKind::zip, {{"a.txt", std::string(4096, 'a')}});
    expectReason("x.zip", "磁盘已满");
}

}  // namespace

// The automatic extraction on Windows, with the stand-in window and the stand-in archiver
// (stand_in_archiver.cpp, built beside this program) carried in a bundle as "WinRAR.exe": the start
// installs it, a pass runs it on the archives of the folder and files them away, closing stops it
// and removes the tool folder. The folder names and the archive names are Chinese on purpose: every
// one of them goes through the wide functions.

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/split_sets.h"
#include "common/windows/wide_text.h"
#include "extract/auto_extract_session.h"
#include "extract/folder_choice.h"
#include "extract/folder_layout.h"
#include "extract/write_activity.h"
#include "stand_in_archiver.h"
#include "tests/extract/recording_window.h"
#include "tests/platform/zip_builder.h"
#include "tests/support/folder_listing.h"
#include "tests/support/windows/test_files.h"

using common::widePath;

namespace {

using namespace std::chrono_literals;

const std::string storage = "解压包存放处";
const std::string tool = "临时文件  误删";
const std::string done = "标签1=处理完毕！";

std::string started(const std::string& name)
{
    return "标签1=开始处理：" + name;
}

std::string failed(const std::string& name, const std::string& reason)
{
    return "标签1=解压失败：" + name + "（" + reason + "）";
}

const std::string& standInArchiver()
{
    static const std::string bytes = readFile(programFolder() + "/extract_test_archiver.exe");
    return bytes;
}

// A bundle like the carried one: the archiver as "WinRAR.exe" at the root, a folder beside it.
const std::string& bundle()
{
    static const std::string bytes = [] {
        TestFolder scratch;
        const std::string path = scratch / "bundle.zip";
        if (!writeZip(path, {{"WinRAR.exe", standInArchiver()},
                             {"Formats/", "", 0, true},
                             {"Formats/readme.txt", "format modules live here\n"}}))
            return std::string();
        return readFile(path);
    }();
    return bytes;
}

ByteBlock asBlock(const std::string& bytes)
{
    return ByteBlock(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

// Names marked as UTF-8, as 7-Zip and Windows' own zip folders write names outside ASCII.
struct NamedBytes {
    std::string name;
    std::string data;
};

std::string zipOf(const std::vector<NamedBytes>& files)
{
    std::vector<ZipEntry> entries;
    for (const NamedBytes& file : files)
        entries.push_back({file.name, file.data, 0, false, true});
    TestFolder scratch;
    const std::string path = scratch / "archive.zip";
    return writeZip(path, entries) ? readFile(path) : std::string();
}

ExtractionTiming quickTiming()
{
    ExtractionTiming timing;
    timing.settleTime = 0ms;
    timing.closeWaitLimit = 5s;
    return timing;
}

// A folder named in Chinese with blanks, inside a fresh test folder, watched by a started extractor.
class WindowsExtraction : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(top.valid());
        ASSERT_FALSE(standInArchiver().empty() || standInArchiver() == "<missing>")
            << "extract_test_archiver.exe is not beside the test program";
        ASSERT_FALSE(bundle().empty());
        ASSERT_TRUE(makeFolder(folder));
        pressStart(extractor, window, dialogs);
        ASSERT_TRUE(dialogs.messages.empty()) << dialogs.messages.front();
        window.forgetEvents();
    }

    std::string inFolder(const std::string& name) const { return folder + "/" + name; }
    std::string inStorage(const std::string& name) const { return folder + "/" + storage + "/" + name; }

    TestFolder top;
    const std::string folder = top / "下载 文件";
    RecordingWindow window{folder};
    RecordingDialogs dialogs;
    AutoExtractSession extractor{window.sink(), nullptr, asBlock(bundle()), quickTiming()};
};

TEST_F(WindowsExtraction, StartInstallsTheArchiverAndClosingRemovesTheToolFolderAlone)
{
    // The lock keeps a second window off the folder while this one watches it.
    EXPECT_EQ(namesIn(inFolder(tool)),
              (std::vector<std::string>{"Formats", "WinRAR.exe", "WinRaR.zip", "autoextract.lock"}));
    EXPECT_TRUE(readFile(inFolder(tool + "/WinRAR.exe")) == standInArchiver());
    EXPECT_TRUE(readFile(inFolder(tool + "/WinRaR.zip")) == bundle());
    EXPECT_EQ(window.period(), 1000);
    ASSERT_TRUE(writeFile(inFolder("留下.txt"), "stays"));

    extractor.close();

    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"留下.txt"});
}

TEST_F(WindowsExtraction, APassExtractsEachArchiveAndFilesItAway)
{
    ASSERT_TRUE(writeFile(inFolder("照片 集.zip"), zipOf({{"照片/一.txt", "一"}, {"说明.txt", "readme"}})));
    // The wildcard search ignores letter case, as Windows' own does.
    ASSERT_TRUE(writeFile(inFolder("B.ZIP"), zipOf({{"b.txt", "b"}})));

    extractor.runExtractionPass();

    EXPECT_EQ(window.events(), (std::vector<std::string>{started("B.ZIP"), done, started("照片 集.zip"), done}));
    EXPECT_EQ(readFile(inFolder("照片/一.txt")), "一");
    EXPECT_EQ(readFile(inFolder("说明.txt")), "readme");
    EXPECT_EQ(readFile(inFolder("b.txt")), "b");
    EXPECT_EQ(namesIn(folder + "/" + storage), (std::vector<std::string>{"B.ZIP", "照片 集.zip"}));
    EXPECT_FALSE(pathExists(inFolder("照片 集.zip")));
}

TEST_F(WindowsExtraction, ADamagedArchiveIsReportedAndFiledUnderTheFirstFreeName)
{
    // A zip's first bytes and an end record that points at them: whole by its structure, so no
    // download is waited for, and damaged within.
    const std::string damaged = std::string("PK\x03\x04 but nothing of a zip after that") +
                                std::string("PK\x05\x06\0\0\0\0\x01\0\x01\0\x2e\0\0\0\0\0\0\0\0\0", 22);
    ASSERT_TRUE(writeFile(inFolder("坏.zip"), damaged));
    ASSERT_TRUE(makeFolder(folder + "/" + storage));
    ASSERT_TRUE(writeFile(inStorage("坏.zip"), "an older archive"));

    extractor.runExtractionPass();

    EXPECT_EQ(window.events(), (std::vector<std::string>{started("坏.zip"), failed("坏.zip", "文件损坏")}));
    EXPECT_EQ(readFile(inStorage("坏.zip")), "an older archive");
    EXPECT_EQ(readFile(inStorage("坏(1).zip")), damaged);
    ASSERT_EQ(extractor.records().size(), 1u);
    EXPECT_EQ(extractor.records()[0].filedAs, "坏(1).zip");
}

TEST_F(WindowsExtraction, AnArchiveStillOpenForWritingWaitsForItsWriter)
{
    const std::string path = inFolder("下载中.zip");
    ASSERT_TRUE(writeFile(path, zipOf({{"下载.txt", "whole"}})));
    // A download in progress: a handle that writes, sharing reading as browsers do.
    HANDLE writer = ::CreateFileW(widePath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(fileIsOpenForWriting(path));

    extractor.runExtractionPass();
    EXPECT_TRUE(window.events().empty());
    EXPECT_TRUE(pathExists(path));

    ::CloseHandle(writer);
    EXPECT_FALSE(fileIsOpenForWriting(path));
    extractor.runExtractionPass();
    EXPECT_EQ(window.events(), (std::vector<std::string>{started("下载中.zip"), done}));
    EXPECT_EQ(readFile(inFolder("下载.txt")), "whole");
}

TEST_F(WindowsExtraction, AReaderDoesNotMakeAFileBusy)
{
    const std::string path = inFolder("读.zip");
    ASSERT_TRUE(writeFile(path, "x"));
    HANDLE reader = ::CreateFileW(widePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(fileIsOpenForWriting(path));
    ::CloseHandle(reader);
}

TEST_F(WindowsExtraction, AReplacedArchiverIsInstalledAgainAndNeverRun)
{
    ASSERT_TRUE(writeFile(inFolder(tool + "/WinRAR.exe"), "MZ not the program that was installed"));
    ASSERT_TRUE(writeFile(inFolder("a.zip"), zipOf({{"a.txt", "a"}})));

    extractor.runExtractionPass();

    EXPECT_EQ(window.events(), (std::vector<std::string>{started("a.zip"), done}));
    EXPECT_TRUE(readFile(inFolder(tool + "/WinRAR.exe")) == standInArchiver());
    EXPECT_EQ(readFile(inFolder("a.txt")), "a");
}

// The parts of a set are found by their wide names too: a zip cut in two is one archive, run on its
// first part and filed whole.
TEST_F(WindowsExtraction, PartsWithChineseNamesAreOneArchive)
{
    const std::string whole = zipOf({{"一.txt", "1"}, {"二.txt", std::string(4096, '2')}});
    ASSERT_TRUE(writeFile(inFolder("照片.zip.001"), whole.substr(0, whole.size() / 2)));
    ASSERT_TRUE(writeFile(inFolder("照片.zip.002"), whole.substr(whole.size() / 2)));

    const std::optional<common::SplitSet> set = common::splitSetOf(folder, "照片.zip.001");
    ASSERT_TRUE(set.has_value());
    EXPECT_EQ(set->otherParts, std::vector<std::string>{"照片.zip.002"});
    EXPECT_TRUE(set->complete);

    extractor.runExtractionPass();

    // The stand-in reads no split zip; what counts is that the pass took the set as one.
    EXPECT_EQ(window.events(), (std::vector<std::string>{started("照片.zip.001"), failed("照片.zip.001", "文件损坏")}));
    EXPECT_EQ(namesIn(folder + "/" + storage), (std::vector<std::string>{"照片.zip.001", "照片.zip.002"}));
}

// Windows will not delete a program while it runs: the close must end the archiver first.
TEST_F(WindowsExtraction, ClosingDuringAnExtractionStopsTheArchiverAndLeavesTheArchive)
{
    ASSERT_TRUE(writeFile(inFolder("大.zip"), std::string(standInWaitMark)));

    extractor.tick();
    ASSERT_TRUE(window.waitForEvent(started("大.zip"), 20s));
    extractor.close();
    ASSERT_TRUE(extractor.waitUntilNoPass(10s));

    EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"大.zip", storage}));
    EXPECT_TRUE(namesIn(folder + "/" + storage).empty());
    EXPECT_EQ(window.events(), (std::vector<std::string>{started("大.zip")}));
}

TEST(WindowsExtractionStart, AnEmptyFolderTextShowsTheMessageAndLeavesTheCheckOff)
{
    RecordingWindow window;
    RecordingDialogs dialogs;
    AutoExtractSession extractor{window.sink(), nullptr, asBlock(bundle()), quickTiming()};

    pressStart(extractor, window, dialogs);

    EXPECT_EQ(dialogs.messages, std::vector<std::string>{"请设定文件夹"});
    EXPECT_TRUE(window.events().empty());
}

// A drive's root and the profile folder would let an archive plant start-up files where they act.
TEST(WindowsExtractionStart, DriveRootsAndTheProfileFolderAreRefused)
{
    wchar_t profile[MAX_PATH] = {};
    ASSERT_NE(::GetEnvironmentVariableW(L"USERPROFILE", profile, MAX_PATH), 0u);
    char profileUtf8[4 * MAX_PATH] = {};
    ::WideCharToMultiByte(CP_UTF8, 0, profile, -1, profileUtf8, sizeof profileUtf8, nullptr, nullptr);
    for (const std::string& folder :
         {std::string("C:\\"), std::string("C:/"), std::string(profileUtf8), std::string(profileUtf8) + "\\."}) {
        EXPECT_TRUE(folderIsRefused(folder)) << folder;
    }
    TestFolder own;
    EXPECT_FALSE(folderIsRefused(own.path()));
    EXPECT_FALSE(folderIsRefused(own / "not there"));
}

// The folder picker opens at the nearest folder that is there, whichever separator the box uses.
TEST(WindowsExtractionStart, ThePickerOpensAtTheNearestExistingFolder)
{
    TestFolder own;
    const struct {
        std::string typed;
        std::string opensAt;
    } cases[] = {
        {own.path(), own.path()},
        {own.path() + "\\下载\\更深", own.path()},
        {own.path() + "/下载/更深/", own.path()},
        {"C:\\没有这个文件夹\\更深", "C:\\"},
        {"下载", ""},  // relative: no folder the user can tell
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(nearestExistingFolder(c.typed), c.opensAt) << c.typed;
}

}  // namespace

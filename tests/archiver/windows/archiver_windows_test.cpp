// The archiver built for Windows, run as the window program runs it (each argument on its own, the
// destination ending in "\"), on fresh folders: the formats, and what only Windows has: names it
// cannot hold, letter case, the read-only attribute, long paths, junctions and file times, and the
// name of an archive's own folder (-own:).

#include <windows.h>
#include <io.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "archiver/file_system.h"
#include "common/archiver_contract.h"
#include "common/unique_fd.h"
#include "common/windows/wide_text.h"
#include "platform/process_operations.h"
#include "tests/platform/zip_builder.h"
#include "tests/support/folder_listing.h"
#include "tests/support/windows/test_files.h"

using common::widePath;

namespace {

std::string archiver()
{
    return programFolder() + "/autoextract-archiver.exe";
}

// The fixtures are copied beside the test program when it is built.
std::string fixture(const std::string& name)
{
    return programFolder() + "/archiver_test_data/" + name;
}

struct ArchiverRun {
    int exitCode = -1;
    std::string errors;
};

// password, when given, goes on standard input after -p, as the window program sends it.
ArchiverRun extract(const std::string& archive, const std::string& destination, std::vector<std::string> switches,
                    const std::optional<std::string>& password = std::nullopt)
{
    std::vector<std::string> commandLine{archiver(), "x"};
    commandLine.insert(commandLine.end(), switches.begin(), switches.end());
    std::string target = destination;
    std::replace(target.begin(), target.end(), '/', '\\');
    commandLine.push_back(archive);
    commandLine.push_back(target + "\\");
    RunWatch watch;
    watch.keepErrorOutput = true;
    if (password) {
        commandLine.insert(commandLine.begin() + 2, "-p");
        watch.standardInput = *password + "\n";
    }
    const WatchedRun run = runWatchedProgram(commandLine, watch);
    return {run.started ? run.exitStatus : -1, run.errorOutput};
}

const std::vector<std::string> asThePassRunsIt{"-ibck", "-or", "-er"};

std::vector<std::string> stagingFoldersIn(const std::string& folder)
{
    std::vector<std::string> found;
    for (const auto& name : namesIn(folder))
        if (name.rfind(".autoextract-staging-", 0) == 0)
            found.push_back(name);
    return found;
}

// The \\?\ form of a path, for paths longer than MAX_PATH.
std::wstring longForm(const std::string& path)
{
    return L"\\\\?\\" + widePath(path);
}

std::string readLongFile(const std::string& path)
{
    const HANDLE file = ::CreateFileW(longForm(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return "<missing>";
    std::string bytes(4096, '\0');
    DWORD got = 0;
    const bool read = ::ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr) != 0;
    ::CloseHandle(file);
    if (!read)
        return "<unreadable>";
    bytes.resize(got);
    return bytes;
}

// Each format's fixture extracts completely into the folder itself and leaves no staging folder.
struct FormatCase {
    std::string fixture;
    std::vector<std::string> names;  // what the destination holds afterwards
};

void PrintTo(const FormatCase& c, std::ostream* out)
{
    *out << c.fixture;
}

class WindowsArchiverFormats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(WindowsArchiverFormats, ExtractCompletelyAndLeaveNoStagingFolder)
{
    TestFolder folder;
    ASSERT_TRUE(folder.valid());
    const std::string destination = folder / "解压到这里";
    ASSERT_TRUE(makeFolder(destination));
    const ArchiverRun run = extract(fixture(GetParam().fixture), destination, asThePassRunsIt);
    EXPECT_EQ(run.exitCode, common::ExitSuccess) << run.errors;
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(namesIn(destination), GetParam().names);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, WindowsArchiverFormats,
                         ::testing::Values(FormatCase{"zip/methods.zip",
                                                      {"bzip2.txt", "deflate.txt", "lzma.txt", "stored.txt", "xz.txt",
                                                       "zstd.txt"}},
                                           FormatCase{"7z/bcj.7z", {"notes.txt", "program.bin"}},
                                           FormatCase{"7z/bcj2.7z", {"notes.txt", "program.bin"}},
                                           FormatCase{"7z/folders.7z", {"notes.txt", "program.bin"}},
                                           FormatCase{"iso/zisofs.iso", {"random.bin", "text.txt"}},
                                           // -er leaves readonly.txt out.
                                           FormatCase{"rar5/plain.rar", {"docs", "hello.txt", "run.sh", "中文名.txt"}},
                                           FormatCase{"rar5/solid.rar", {"a.txt", "b.txt", "c.txt", "d.txt"}},
                                           FormatCase{"rar5/vol.part1.rar", {"after.txt", "noise.bin"}}));

// 7z keeps names in UTF-16: ones the system's code page cannot hold arrive whole, not as "" or "?".
TEST(WindowsArchiver, SevenZipNamesOutsideTheCodePageArrive)
{
    TestFolder folder;
    ASSERT_TRUE(folder.valid());
    const std::string destination = folder / "目标";
    const ArchiverRun run = extract(fixture("7z/chinese_names.7z"), destination, asThePassRunsIt);
    EXPECT_EQ(run.exitCode, common::ExitSuccess) << run.errors;
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(readFile(destination + "/目录/说明.txt"), "内容\n");
}

// 7-Zip's AES through the system's own cryptography (CNG): names encrypted too, a Chinese password
// hashed as UTF-16, BCJ and LZMA2 behind it. Without the password, or with a wrong one, nothing.
TEST(WindowsArchiver, EncryptedSevenZipOpensWithItsPasswordAlone)
{
    TestFolder folder;
    ASSERT_TRUE(folder.valid());
    const std::string archive = fixture("7z/aes_chinese_password.7z");
    struct Case {
        std::optional<std::string> password;
        int exitCode;
    };
    for (const Case& c : {Case{std::nullopt, common::ExitPasswordNeeded}, Case{"密钥", common::ExitWrongPassword}}) {
        const std::string destination = folder / "无密码";
        const ArchiverRun run = extract(archive, destination, asThePassRunsIt, c.password);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.errors;
        EXPECT_EQ(namesIn(destination), std::vector<std::string>{});
    }
    const std::string destination = folder / "目标";
    const ArchiverRun run = extract(archive, destination, asThePassRunsIt, "密码");
    EXPECT_EQ(run.exitCode, common::ExitSuccess) << run.errors;
    EXPECT_EQ(namesIn(destination), (std::vector<std::string>{"notes.txt", "program.bin"}));
    std::string notes;
    for (int n = 1; n <= 400; ++n)
        notes += "notes line " + std::to_string(n) + "\n";
    EXPECT_EQ(readFile(destination + "/notes.txt"), notes);
    const std::string program = readFile(destination + "/program.bin");
    ASSERT_EQ(program.size(), 8000u);
    EXPECT_EQ(program.substr(0, 10), std::string("\xE8\0\0\0\0\xE8\xEF\x1E\0\0", 10));  // 0, then 7919
}

TEST(WindowsArchiver, ChineseNamesInTheArchiveAndOnTheCommandLineArrive)
{
    TestFolder folder;
    ASSERT_TRUE(folder.valid());
    // minizip opens files by their narrow names: the archive is renamed once written.
    const std::string written = folder / "written.zip";
    ASSERT_TRUE(writeZip(written, {{"目录/文件.txt", "内容"}}));
    const std::string archive = folder / "压缩包.zip";
    ASSERT_TRUE(::MoveFileW(widePath(written).c_str(), widePath(archive).c_str()));
    const std::string destination = folder / "目标";
    const ArchiverRun run = extract(archive, destination, asThePassRunsIt);
    EXPECT_EQ(run.exitCode, common::ExitSuccess) << run.errors;
    EXPECT_EQ(readFile(destination + "/目录/文件.txt"), "内容");
}

// Names in the code pages of Chinese, Japanese and Korean Windows, in zips without the UTF-8 mark and
// in RAR 4 archives without Unicode names: Windows' own code pages decode them, whatever the code
// page of the system, and a second byte 0x5C stays in its character.
struct CodePageCase {
    const char* title;
    std::string fixture;            // a RAR 4 fixture, or "" for a zip of entries
    std::vector<ZipEntry> entries;  // names as stored, "\" separated
    std::string file;               // a file it holds, as extracted
    std::string content;
};

void PrintTo(const CodePageCase& c, std::ostream* out)
{
    *out << c.title;
}

class WindowsArchiverCodePageNames : public ::testing::TestWithParam<CodePageCase> {};

TEST_P(WindowsArchiverCodePageNames, ArriveInTheirCharacters)
{
    TestFolder folder;
    ASSERT_TRUE(folder.valid());
    const std::string archive = GetParam().fixture.empty() ? folder / "names.zip" : fixture(GetParam().fixture);
    if (GetParam().fixture.empty())
        ASSERT_TRUE(writeZip(archive, GetParam().entries));
    const std::string destination = folder / "out";
    const ArchiverRun run = extract(archive, destination, asThePassRunsIt);
    EXPECT_EQ(run.exitCode, common::ExitSuccess) << run.errors;
    EXPECT_EQ(readFile(destination + "/" + GetParam().file), GetParam().content)
        << ::testing::PrintToString(namesIn(destination));
}

INSTANTIATE_TEST_SUITE_P(
    Table, WindowsArchiverCodePageNames,
    ::testing::Values(
        CodePageCase{"ZipGbk", "", {{"\xD6\xD0\xCE\xC4\\\xCB\xB5\xC3\xF7.txt", "g"}}, "中文/说明.txt", "g"},
        // 許 B3 5C, 功 A5 5C, 蓋 BB 5C.
        CodePageCase{"ZipBig5", "", {{"\xBB\xA1\xA9\xFA\\\xB3\x5C\xA5\x5C\xBB\x5C.txt", "b"}}, "說明/許功蓋.txt", "b"},
        // ソ 83 5C, 表 95 5C.
        CodePageCase{
            "ZipShiftJis", "", {{"\x83\x5C\x83\x74\x83\x67\\\x95\x5C\x8E\xA6.txt", "s"}}, "ソフト/表示.txt", "s"},
        CodePageCase{"ZipCp949", "", {{"\xBB\xE7\xC1\xF8\\\xC7\xD1\xB1\xB9\xBE\xEE.txt", "k"}}, "사진/한국어.txt", "k"},
        // B0 B6 is as plausible in GBK, Big5 and CP949: GB18030 keeps it.
        CodePageCase{"ZipTieGoesToGb18030", "", {{"\xB0\xB6.txt", "t"}}, "岸.txt", "t"},
        CodePageCase{"Rar4Gbk", "rar4/gbk_names.rar", {}, "中文.txt", "\xD6\xD0\xCE\xC4\xC4\xDA\xC8\xDD\r\n"},
        CodePageCase{"Rar4Big5", "rar4/big5_names.rar", {}, "說明/許功蓋.txt", "許功蓋.txt"},
        CodePageCase{"Rar4ShiftJis", "rar4/shift_jis_names.rar", {}, "ソフト/表示.txt", "表示.txt"},
        CodePageCase{"Rar4Cp949", "rar4/cp949_names.rar", {}, "사진/한국어.txt", "한국어.txt"}),
    [](const ::testing::TestParamInfo<CodePageCase>& info) { return info.param.title; });

// Names Windows cannot hold: what each entry is called once extracted.
struct WindowsNameCase {
    std::string stored;
    std::string written;
};

TEST(WindowsArchiver, NamesWindowsCannotHoldAreCleaned)
{
    const std::vector<WindowsNameCase> cases = {
        {"CON", "_CON"},   {"con.txt", "_con.txt"}, {"COM1.tar.gz", "_COM1.tar.gz"},
        {"LPT9", "_LPT9"}, {"COM0", "COM0"},        {"a.", "a_"},
        {"b ", "b_"},      {"a<b", "a_b"},          {"q?.txt", "q_.txt"},
        {"x\x01y", "x_y"}, {"dir./f.txt", ""},      {"中文.txt", "中文.txt"},
    };
    TestFolder folder;
    ASSERT_TRUE(folder.valid());
    std::vector<ZipEntry> entries;
    for (const auto& c : cases)
        entries.push_back({c.stored, "data of " + c.stored});
    const std::string archive = folder / "names.zip";
    ASSERT_TRUE(writeZip(archive, entries));
    const std::string destination = folder / "out";
    ASSERT_TRUE(makeFolder(destination));
    const ArchiverRun run = extract(archive, destination, asThePassRunsIt);
    EXPECT_EQ(run.exitCode, common::ExitSuccess) << run.errors;
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        if (c.written.empty())
            continue;
        expected.push_back(c.written);
        EXPECT_EQ(readFile(destination + "/" + c.written), "data of " + c.stored) << c.stored;
    }
    // The folder "dir." is "dir_" as well.
    expected.push_back("dir_");
    EXPECT_EQ(readFile(destination + "/dir_/f.txt"), "data of dir./f.txt");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(namesIn(destination), expected);
}

// Names that differ only in letter case are one name on Windows: -or numbers the later one, and
// without -or it replaces the earlier.
struct CaseCollision {
    std::string present;  // a file already in the destination, "" for none
    std::vector<ZipEntry> entries;
    std::vector<std::string> switches;
    std::vector<std::pair<std::string, std::string>> files;  // name and contents afterwards
};

TEST(WindowsArchiver, NamesDifferingOnlyInCaseAreTheSameName)
{
    const std::vector<CaseCollision> cases = {
        {"",
         {{"Readme.txt", "one"}, {"README.TXT", "two"}},
         {"-or"},
         {{"Readme.txt", "one"}, {"README(1).TXT", "two"}}},
        {"readme.txt", {{"README.TXT", "new"}}, {"-or"}, {{"readme.txt", "old"}, {"README(1).TXT", "new"}}},
        {"readme.txt", {{"README.TXT", "new"}}, {}, {{"readme.txt", "new"}}},
    };
    for (const auto& c : cases) {
        TestFolder folder;
        ASSERT_TRUE(folder.valid());
        const std::string archive = folder / "case.zip";
        ASSERT_TRUE(writeZip(archive, c.entries));
        const std::string destination = folder / "out";
        ASSERT_TRUE(makeFolder(destination));
        if (!c.present.empty())
            ASSERT_TRUE(writeFile(destination + "/" + c.present, "old"));
        const ArchiverRun run = extract(archive, destination, c.switches);
        EXPECT_EQ(run.exitCode, common::ExitSuccess) << run.errors;
        std::vector<std::string> names;
        for (const auto& [name, contents] : c.files) {
            names.push_back(name);
            EXPECT_EQ(readFile(destination + "/" + name), contents) << name;
        }
        // Which letter case a replaced file keeps is the file system's affair; how many files
        // there are and what they hold is not.
        std::vector<std::string> onDisk = namesIn(destination);
        for (auto* list : {&names, &onDisk}) {
            for (auto& name : *list)
                std::transform(name.begin(), name.end(), name.begin(),
                               [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            std::sort(list->begin(), list->end());
        }
        EXPECT_EQ(onDisk, names);
    }
}

// -own:X on Windows: the folder's name is made one Windows can hold, as the entries' are, and a
// name taken in another letter case is taken.
struct OwnFolderCase {
    std::string own;
    std::string present;                  // a folder already in the destination, "" for none
    std::vector<std::string> afterwards;  // the destination's names
    std::string folder;                   // where a.txt and b.txt are
};

TEST(WindowsArchiver, AnOwnFolderIsNamedAsWindowsCanHoldIt)
{
    const std::vector<OwnFolderCase> cases = {
        {"照片 二〇二四", "", {"照片 二〇二四"}, "照片 二〇二四"},
        {"CON", "", {"_CON"}, "_CON"},
        {"x.", "", {"x_"}, "x_"},
        {"a:b", "", {"a_b"}, "a_b"},
        {"x", "X", {"X", "x(1)"}, "x(1)"},
    };
    for (const auto& c : cases) {
        TestFolder folder;
        ASSERT_TRUE(folder.valid());
        const std::string archive = folder / "x.zip";
        ASSERT_TRUE(writeZip(archive, {{"a.txt", "A"}, {"b.txt", "B"}}));
        const std::string destination = folder / "out";
        ASSERT_TRUE(makeFolder(destination));
        if (!c.present.empty())
            ASSERT_TRUE(makeFolder(destination + "/" + c.present));
        std::vector<std::string> switches = asThePassRunsIt;
        switches.push_back(std::string(common::ownFolderSwitch) + c.own);
        const ArchiverRun run = extract(archive, destination, switches);
        EXPECT_EQ(run.exitCode, common::ExitSuccess) << c.own << run.errors;
        EXPECT_EQ(namesIn(destination), c.afterwards) << c.own;
        EXPECT_EQ(readFile(destination + "/" + c.folder + "/a.txt"), "A") << c.own;
        EXPECT_EQ(readFile(destination + "/" + c.folder + "/b.txt"), "B") << c.own;
        EXPECT_TRUE(stagingFoldersIn(destination).empty()) << c.own;
    }
}

TEST(WindowsArchiver, ReadOnlyEntriesAreLeftOutWithErAndKeepTheAttributeWithout)
{
    const std::vector<ZipEntry> entries = {{"ro.txt", "read only", 0, false, 0x21}, {"rw.txt", "writable"}};
    TestFolder folder;
    ASSERT_TRUE(folder.valid());
    const std::string archive = folder / "attributes.zip";
    ASSERT_TRUE(writeZip(archive, entries));

    const std::string withEr = folder / "with-er";
    ASSERT_TRUE(makeFolder(withEr));
    const ArchiverRun filtered = extract(archive, withEr, asThePassRunsIt);
    EXPECT_EQ(filtered.exitCode, common::ExitSuccess) << filtered.errors;
    EXPECT_EQ(namesIn(withEr), std::vector<std::string>{"rw.txt"});

    const std::string without = folder / "without";
    ASSERT_TRUE(makeFolder(without));
    const ArchiverRun kept = extract(archive, without, {"-or"});
    EXPECT_EQ(kept.exitCode, common::ExitSuccess) << kept.errors;
    EXPECT_EQ(readFile(without + "/ro.txt"), "read only");
    EXPECT_TRUE(isReadOnly(without + "/ro.txt"));
    EXPECT_FALSE(isReadOnly(without + "/rw.txt"));

    // A read-only file already there is replaced as any other when -or is not given.
    const ArchiverRun again = extract(archive, without, {});
    EXPECT_EQ(again.exitCode, common::ExitSuccess) << again.errors;
    EXPECT_EQ(namesIn(without), (std::vector<std::string>{"ro.txt", "rw.txt"}));
    EXPECT_EQ(readFile(without + "/ro.txt"), "read only");
    EXPECT_TRUE(isReadOnly(without + "/ro.txt"));
}

// A downloaded archive's origin mark (its Zone.Identifier stream) reaches every file extracted from
// it, read-only ones too, as Explorer passes it on; an archive without one passes none. Wine keeps
// a stream as a file of its own beside the file ("a.txt:Zone.Identifier"): the stream's text can be
// checked there, but not that Windows then warns before running what came out.
TEST(WindowsArchiver, FilesGetTheArchivesOriginMark)
{
    const std::string mark = "[ZoneTransfer]\r\nZoneId=3\r\nHostUrl=https://example.org/download.zip\r\n";
    const std::vector<ZipEntry> entries = {{"a.txt", "a"}, {"ro.txt", "read only", 0, false, 0x21}, {"sub/b.txt", "b"}};
    TestFolder folder;
    ASSERT_TRUE(folder.valid());
    const std::string marked = folder / "download.zip";
    const std::string unmarked = folder / "own.zip";
    ASSERT_TRUE(writeZip(marked, entries));
    ASSERT_TRUE(writeZip(unmarked, entries));
    ASSERT_TRUE(writeFile(marked + ":Zone.Identifier", mark));

    const std::string fromMarked = folder / "from-download";
    const std::string fromUnmarked = folder / "from-own";
    ASSERT_TRUE(makeFolder(fromMarked));
    ASSERT_TRUE(makeFolder(fromUnmarked));
    const ArchiverRun markedRun = extract(marked, fromMarked, {"-or"});
    const ArchiverRun unmarkedRun = extract(unmarked, fromUnmarked, {"-or"});

    EXPECT_EQ(markedRun.exitCode, common::ExitSuccess) << markedRun.errors;
    EXPECT_EQ(unmarkedRun.exitCode, common::ExitSuccess) << unmarkedRun.errors;
    for (const char* name : {"a.txt", "ro.txt", "sub/b.txt"}) {
        EXPECT_EQ(readFile(fromMarked + "/" + name + ":Zone.Identifier"), mark) << name;
        EXPECT_EQ(readFile(fromUnmarked + "/" + name + ":Zone.Identifier"), "<missing>") << name;
    }
    EXPECT_EQ(readFile(fromMarked + "/a.txt"), "a");
    EXPECT_TRUE(isReadOnly(fromMarked + "/ro.txt"));
}

TEST(WindowsArchiver, FilesGetTheirStoredTime)
{
    TestFolder folder;
    ASSERT_TRUE(folder.valid());
    const std::string archive = folder / "time.zip";
    ASSERT_TRUE(writeZip(archive, {{"old.txt", "2020"}}));  // stored as 2020-01-01 12:00 local time
    const std::string destination = folder / "out";
    ASSERT_TRUE(makeFolder(destination));
    const ArchiverRun run = extract(archive, destination, asThePassRunsIt);
    ASSERT_EQ(run.exitCode, common::ExitSuccess) << run.errors;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    ASSERT_TRUE(::GetFileAttributesExW(widePath(destination + "/old.txt").c_str(), GetFileExInfoStandard, &data));
    SYSTEMTIME utc{};
    ASSERT_TRUE(::FileTimeToSystemTime(&data.ftLastWriteTime, &utc));
    // Local time is within a day of UTC.
    const bool firstOfJanuary2020 = utc.wYear == 2020 && utc.wMonth == 1 && utc.wDay == 1;
    const bool lastOf2019 = utc.wYear == 2019 && utc.wMonth == 12 && utc.wDay == 31;
    const bool secondOfJanuary2020 = utc.wYear == 2020 && utc.wMonth == 1 && utc.wDay == 2;
    EXPECT_TRUE(firstOfJanuary2020 || lastOf2019 || secondOfJanuary2020)
        << utc.wYear << "-" << utc.wMonth << "-" << utc.wDay;
}

TEST(WindowsArchiver, PathsLongerThanMaxPathAreWritten)
{
    TestFolder folder;
    ASSERT_TRUE(folder.valid());
    std::string longName;
    for (int level = 0; level < 8; ++level)
        longName += std::string(40, static_cast<char>('a' + level)) + "/";
    longName += "deep.txt";
    ASSERT_GT(longName.size(), std::size_t{MAX_PATH});
    const std::string archive = folder / "long.zip";
    ASSERT_TRUE(writeZip(archive, {{longName, "far down"}}));
    const std::string destination = folder / "out";
    ASSERT_TRUE(makeFolder(destination));
    const ArchiverRun run = extract(archive, destination, asThePassRunsIt);
    EXPECT_EQ(run.exitCode, common::ExitSuccess) << run.errors;
    EXPECT_EQ(readLongFile(destination + "/" + longName), "far down");
    EXPECT_TRUE(stagingFoldersIn(destination).empty());
}

TEST(WindowsArchiver, NothingIsWrittenThroughAJunctionInTheDestination)
{
    TestFolder folder;
    ASSERT_TRUE(folder.valid());
    const std::string outside = folder / "outside";
    const std::string destination = folder / "out";
    ASSERT_TRUE(makeFolder(outside));
    ASSERT_TRUE(makeFolder(destination));
    if (!makeJunction(outside, destination + "/link"))
        GTEST_SKIP() << "this file system makes no junctions";
    const std::string archive = folder / "through.zip";
    ASSERT_TRUE(writeZip(archive, {{"link/evil.txt", "escaped"}, {"fine.txt", "stays"}}));
    const ArchiverRun run = extract(archive, destination, asThePassRunsIt);
    EXPECT_EQ(run.exitCode, common::ExitCannotCreate) << run.errors;
    EXPECT_NE(run.errors.find("link"), std::string::npos) << run.errors;
    EXPECT_TRUE(namesIn(outside).empty());
    EXPECT_EQ(readFile(destination + "/fine.txt"), "stays");
    EXPECT_TRUE(stagingFoldersIn(destination).empty());
}

TEST(WindowsArchiver, AFolderNamedLikeStagingWithoutAMarkIsKept)
{
    TestFolder folder;
    ASSERT_TRUE(folder.valid());
    const std::string destination = folder / "out";
    ASSERT_TRUE(makeFolder(destination));
    ASSERT_TRUE(makeFolder(destination + "/.autoextract-staging-12345"));
    ASSERT_TRUE(writeFile(destination + "/.autoextract-staging-12345/mine.txt", "mine"));
    const std::string archive = folder / "a.zip";
    ASSERT_TRUE(writeZip(archive, {{"a.txt", "a"}}));
    const ArchiverRun run = extract(archive, destination, asThePassRunsIt);
    EXPECT_EQ(run.exitCode, common::ExitSuccess) << run.errors;
    EXPECT_EQ(readFile(destination + "/.autoextract-staging-12345/mine.txt"), "mine");
    EXPECT_EQ(readFile(destination + "/a.txt"), "a");
}

// The threads that decode a zip's entries each read through a second descriptor of the archive:
// on Windows a handle of its own, since a read at an offset moves the handle's file position, which
// the reading thread's libarchive relies on.
TEST(WindowsArchiver, ASecondDescriptorOfTheArchiveReadsWithoutMovingTheFirst)
{
    TestFolder folder;
    ASSERT_TRUE(folder.valid());
    ASSERT_TRUE(writeFile(folder / "a.bin", "0123456789abcdef"));
    const common::UniqueFd first(archiver::openArchiveFile(folder / "a.bin"));
    ASSERT_TRUE(first.valid());
    char head[4] = {};
    ASSERT_EQ(::_read(first.get(), head, 4), 4);
    const common::UniqueFd second(archiver::openArchiveAgain(first.get()));
    ASSERT_TRUE(second.valid());
    char tail[4] = {};
    ASSERT_EQ(common::readAt(second.get(), 12, tail, 4), 4);
    char next[4] = {};
    ASSERT_EQ(::_read(first.get(), next, 4), 4);
    EXPECT_EQ(std::string(tail, 4), "cdef");
    EXPECT_EQ(std::string(next, 4), "4567") << "the first descriptor's position moved";
}

// However many threads decode (AUTOEXTRACT_ARCHIVER_THREADS), the files, their -or numbers in
// archive order and the read-only attribute come out as on the reading thread alone.
class WindowsArchiverDecodingThreads : public ::testing::TestWithParam<int> {};

TEST_P(WindowsArchiverDecodingThreads, GiveWhatOneThreadGives)
{
    std::vector<ZipEntry> entries;
    for (int i = 0; i < 30; ++i) {
        const std::string data(i % 3 == 0 ? 300000 + i : 20 + i, static_cast<char>('a' + i % 26));
        entries.push_back(
            {i % 2 == 0 ? "same.txt" : "f" + std::to_string(i) + ".txt", data, 0, false, i % 5 == 0 ? 0x21u : 0x20u});
    }
    TestFolder folder;
    ASSERT_TRUE(folder.valid());
    const std::string archive = folder / "many.zip";
    ASSERT_TRUE(writeZip(archive, entries));
    const auto extractWith = [&](int threads, const std::string& destination) {
        ::_putenv_s("AUTOEXTRACT_ARCHIVER_THREADS", std::to_string(threads).c_str());
        const ArchiverRun run = extract(archive, destination, {"-or"});
        ::_putenv_s("AUTOEXTRACT_ARCHIVER_THREADS", "");
        return run;
    };
    const std::string alone = folder / "alone";
    const std::string parallel = folder / "parallel";
    ASSERT_TRUE(makeFolder(alone));
    ASSERT_TRUE(makeFolder(parallel));

    const ArchiverRun reference = extractWith(0, alone);
    const ArchiverRun run = extractWith(GetParam(), parallel);

    ASSERT_EQ(reference.exitCode, common::ExitSuccess) << reference.errors;
    EXPECT_EQ(run.exitCode, common::ExitSuccess) << run.errors;
    EXPECT_EQ(namesIn(parallel), namesIn(alone));
    EXPECT_TRUE(stagingFoldersIn(parallel).empty());
    for (int i = 0, same = 0; i < 30; ++i) {
        std::string name = "f" + std::to_string(i) + ".txt";
        if (i % 2 == 0) {
            name = same == 0 ? std::string("same.txt") : "same(" + std::to_string(same) + ").txt";
            ++same;
        }
        EXPECT_EQ(readFile(parallel + "/" + name), entries[i].data) << name;
        EXPECT_EQ(isReadOnly(parallel + "/" + name), i % 5 == 0) << name;
    }
}

// A 7z of a folder for each file: its workers read the archive through handles of their own.
TEST_P(WindowsArchiverDecodingThreads, SevenZipFoldersGiveWhatOneThreadGives)
{
    TestFolder folder;
    ASSERT_TRUE(folder.valid());
    const auto extractWith = [&](int threads, const std::string& destination) {
        ::_putenv_s("AUTOEXTRACT_ARCHIVER_THREADS", std::to_string(threads).c_str());
        const ArchiverRun run = extract(fixture("7z/folders.7z"), destination, {"-or"});
        ::_putenv_s("AUTOEXTRACT_ARCHIVER_THREADS", "");
        return run;
    };
    const std::string alone = folder / "alone";
    const std::string parallel = folder / "parallel";
    ASSERT_TRUE(makeFolder(alone));
    ASSERT_TRUE(makeFolder(parallel));

    const ArchiverRun reference = extractWith(0, alone);
    const ArchiverRun run = extractWith(GetParam(), parallel);

    ASSERT_EQ(reference.exitCode, common::ExitSuccess) << reference.errors;
    EXPECT_EQ(run.exitCode, common::ExitSuccess) << run.errors;
    EXPECT_EQ(namesIn(parallel), (std::vector<std::string>{"notes.txt", "program.bin"}));
    EXPECT_TRUE(stagingFoldersIn(parallel).empty());
    for (const char* name : {"notes.txt", "program.bin"}) {
        EXPECT_FALSE(readFile(alone + "/" + name).empty()) << name;
        EXPECT_EQ(readFile(parallel + "/" + name), readFile(alone + "/" + name)) << name;
    }
}

// A 7z of one LZMA2 folder in blocks: its workers open each file again by its name, and two of
// them write the file across the blocks' boundaries.
TEST_P(WindowsArchiverDecodingThreads, SevenZipBlocksGiveWhatOneThreadGives)
{
    TestFolder folder;
    ASSERT_TRUE(folder.valid());
    const auto extractWith = [&](int threads, const std::string& destination) {
        ::_putenv_s("AUTOEXTRACT_ARCHIVER_THREADS", std::to_string(threads).c_str());
        const ArchiverRun run = extract(fixture("7z/blocks.7z"), destination, {});
        ::_putenv_s("AUTOEXTRACT_ARCHIVER_THREADS", "");
        return run;
    };
    const std::string alone = folder / "alone";
    const std::string parallel = folder / "parallel";
    ASSERT_TRUE(makeFolder(alone));
    ASSERT_TRUE(makeFolder(parallel));

    const ArchiverRun reference = extractWith(0, alone);
    const ArchiverRun run = extractWith(GetParam(), parallel);

    ASSERT_EQ(reference.exitCode, common::ExitSuccess) << reference.errors;
    EXPECT_EQ(run.exitCode, common::ExitSuccess) << run.errors;
    const std::vector<std::string> names = {"notes.txt", "program.bin", "spanning.txt"};
    EXPECT_EQ(namesIn(parallel), names);
    EXPECT_TRUE(stagingFoldersIn(parallel).empty());
    for (const std::string& name : names) {
        EXPECT_FALSE(readFile(alone + "/" + name).empty()) << name;
        EXPECT_EQ(readFile(parallel + "/" + name), readFile(alone + "/" + name)) << name;
    }
    EXPECT_EQ(readFile(parallel + "/spanning.txt").size(), 3916000u);
}

INSTANTIATE_TEST_SUITE_P(Threads, WindowsArchiverDecodingThreads, ::testing::Values(1, 2, 8));

}  // namespace

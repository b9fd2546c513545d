// The extraction pass with a stand-in window and the real archiver.

#include "extract/auto_extract_session.h"
#include "extract/own_folder_name.h"
#include "extract_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Builds the timing the session is given in these tests: only the settle time is set, to zero, and
// every other field keeps its default.
ExtractionTiming immediate()
{
    ExtractionTiming timing;
    timing.settleTime = 0ms;  // archives made by the test are complete when the pass starts
    return timing;
}

// Fixture for most tests here: the base supplies the watched folder and the recording window, and
// this class adds a session over them that is started before each test body.
class ExtractPass : public ExtractInFolderTest {
protected:
    void SetUp() override
    {
        // The base may skip the test, for instance when something it needs is absent, and a
        // skipped test must not start the session.
        ExtractInFolderTest::SetUp();
        if (!IsSkipped())
            start(extractor);
    }
    // Joins with a plain "/" and no normalising, so a folder text ending in a separator would give
    // a doubled slash here.
    std::string inFolder(const std::string& name) const { return folder.path() + "/" + name; }
    std::string inStorage(const std::string& name) const
    {
        // Where a handled archive is expected to end up: the storage folder directly under the
        // watched folder, keeping the archive's own name unless that name is already taken there.
        return folder.path() + "/" + storageFolderName + "/" + name;
    }

    // Built as a member, so it exists before SetUp starts it; it reports through the window's
    // sink, carries the test bundle as a byte block and waits for no settle time.
    AutoExtractSession extractor{window.sink(), nullptr, asBlock(testBundle()), immediate()};
};

// Builds a real RAR archive with the installed rar program: it writes each entry into a fresh
// temporary folder, then archives those relative names into folder/archiveName.
void makeRar(const std::string& folder, const std::string& archiveName, const std::vector<std::string>& switches,
             const ArchiveContents& contents)
{
    TemporaryFolder source;
    for (const auto& [path, bytes] : contents) {
        // Entries may name nested paths such as "dir/file", so their parent folders are created
        // before writing; for an entry like "dir/" this only creates the folder.
        fs::create_directories(fs::path(source.path() + "/" + path).parent_path());
        writeFile(source.path() + "/" + path, bytes);
    }
    // The add command, quiet and recursive, followed by any extra switches, then the archive path,
    // then the entry names; these are relative because the tool runs in the source folder.
    std::vector<std::string> commandLine = {rarProgram(), "a", "-idq", "-r"};
    commandLine.insert(commandLine.end(), switches.begin(), switches.end());
    commandLine.push_back(folder + "/" + archiveName);
    for (const auto& entry : contents)
        commandLine.push_back(entry.first);
    // An ASSERT inside a void helper returns only from makeRar; the calling test keeps running
    // with the failure recorded.
    ASSERT_EQ(runTool(commandLine, source.path()), 0);
}

// One archive of each of the four kinds in one pass: they are handled in name order, each is
// extracted into the folder, and each is moved into storage.
TEST_F(ExtractPass, HandlesOneArchiveOfEachKindInOrder)
{
    // makeRar needs the rar program, so without it there is no RAR archive to make and the test is
    // skipped.
    if (rarProgram().empty())
        GTEST_SKIP() << "rar is not installed";
    // Made in the opposite order, so the order of handling is the pass's own.
    writeArchive(inFolder("d.iso"), ArchiveKind::iso, {{"from-iso.txt", "iso data"}});
    // The "from-7z/" entry with empty bytes is an explicit folder entry next to the file inside
    // it.
    writeArchive(inFolder("c.7z"), ArchiveKind::sevenZip, {{"from-7z/inner.txt", "7z data"}, {"from-7z/", ""}});
    makeRar(folder.path(), "b.rar", {}, {{"from-rar.txt", "rar data"}});
    writeArchive(inFolder("a.zip"), ArchiveKind::zip, {{"from-zip.txt", "zip data"}});

    extractor.runExtractionPass();

    // Each archive shows its started label and then the done label before the next one starts, so
    // a, b, c, d confirms the pass goes by name and not by creation time.
    EXPECT_EQ(window.events(),
              (std::vector<std::string>{startedLabel("a.zip"), doneLabel, startedLabel("b.rar"), doneLabel,
                                        startedLabel("c.7z"), doneLabel, startedLabel("d.iso"), doneLabel}));
    EXPECT_EQ(readFile(inFolder("from-zip.txt")), "zip data");
    EXPECT_EQ(readFile(inFolder("from-rar.txt")), "rar data");
    EXPECT_EQ(readFile(inFolder("from-7z/inner.txt")), "7z data");
    EXPECT_EQ(readFile(inFolder("from-iso.txt")), "iso data");
    // After extraction each archive is gone from the folder and is found in storage under its own
    // name.
    for (const char* name : {"a.zip", "b.rar", "c.7z", "d.iso"}) {
        EXPECT_FALSE(pathExists(inFolder(name))) << name;
        EXPECT_TRUE(pathExists(inStorage(name))) << name;
    }
}

// Archives of the same kind do not stop after the first: both zips are handled in one pass, in
// name order.
TEST_F(ExtractPass, SeveralArchivesOfOneKindAreAllHandledInOnePass)
{
    writeArchive(inFolder("one.zip"), ArchiveKind::zip, {{"one.txt", "1"}});
    writeArchive(inFolder("two.zip"), ArchiveKind::zip, {{"two.txt", "2"}});

    extractor.runExtractionPass();

    EXPECT_EQ(window.events(),
              (std::vector<std::string>{startedLabel("one.zip"), doneLabel, startedLabel("two.zip"), doneLabel}));
    EXPECT_EQ(readFile(inFolder("one.txt")), "1");
    EXPECT_EQ(readFile(inFolder("two.txt")), "2");
}

TEST_F(ExtractPass, FailedArchiveIsReportedAndFiledAway)
{
    // Plain text under a .zip name: the extension alone makes it a candidate, and the archiver
    // then fails on it.
    writeFile(inFolder("broken.zip"), "this is not an archive at all");
    writeArchive(inFolder("good.7z"), ArchiveKind::sevenZip, {{"good.txt", "fine"}});

    extractor.runExtractionPass();

    // The label's last word counts both, so the later success does not hide the failure; the
    // tooltip names it, and the record keeps both results.
    const std::string failed = failedLabel("broken.zip", "格式不支持");
    // The second archive ends with a count label of one done and one failed instead of the plain
    // done label, so the earlier failure stays visible.
    EXPECT_EQ(window.events(), (std::vector<std::string>{startedLabel("broken.zip"), failed, startedLabel("good.7z"),
                                                         "标签1=完成 1 个，失败 1 个"}));
    // The tooltip lists each failed archive with its reason in full-width parentheses after the
    // name.
    EXPECT_NE(window_texts::statusTooltip(window.status()).find("broken.zip（格式不支持）"), std::string::npos);
    // Records follow the order of handling; a failed archive is still filed, and under its own
    // name because storage held nothing of that name.
    const std::vector<ExtractionRecord> records = extractor.records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].archive, "broken.zip");
    EXPECT_FALSE(records[0].extracted);
    EXPECT_EQ(reasonText(records[0].reason), "格式不支持");
    EXPECT_EQ(records[0].filedAs, "broken.zip");
    EXPECT_EQ(records[1].archive, "good.7z");
    EXPECT_TRUE(records[1].extracted);
    EXPECT_EQ(records[1].filedAs, "good.7z");
    EXPECT_FALSE(pathExists(inFolder("broken.zip")));
    EXPECT_EQ(readFile(inStorage("broken.zip")), "this is not an archive at all");
    EXPECT_EQ(readFile(inFolder("good.txt")), "fine");
}

// Downloads not finished yet: an archive its own structure says is cut short waits, with the label
// saying so, while a download of its name goes on beside it or while it changed in the last ten
// minutes; then it is handled as any other.
struct DownloadCase {
    const char* title;
    std::function<void(const std::string& folder)> make;  // makes x.zip or x.7z, and what is beside it
    const char* archive;
    // Whether, after two passes, the archive is still in the folder with no record and a waiting
    // label; when false it must have been filed like any other.
    bool waits;
};

// Lets gtest print a case by its title; the struct holds a std::function that gtest could not
// otherwise show in a readable form.
void PrintTo(const DownloadCase& c, std::ostream* out)
{
    *out << c.title;
}

class ExtractUnfinishedDownload : public ExtractPass, public testing::WithParamInterface<DownloadCase> {};

TEST_P(ExtractUnfinishedDownload, WaitsWhileTheDownloadGoesOn)
{
    // Builds the case's files in the watched folder before any pass runs.
    GetParam().make(folder.path());

    extractor.runExtractionPass();
    // A second pass checks that the waiting state lasts and that the label is not sent again.
    extractor.runExtractionPass();

    const std::string archive = GetParam().archive;
    if (GetParam().waits) {
        // The waiting label is a fixed prefix followed by the archive's name.
        EXPECT_EQ(window.label(), "等待下载完成：" + archive);
        EXPECT_TRUE(pathExists(inFolder(archive)));
        EXPECT_FALSE(pathExists(inStorage(archive)));
        EXPECT_TRUE(extractor.records().empty());
        const std::vector<std::string> events = window.events();
        // Label changes are recorded as "标签1=" plus the text, so exactly one matching event means
        // the label was set once across both passes.
        EXPECT_EQ(std::count(events.begin(), events.end(), "标签1=" + window.label()), 1)
            << "said once, not at every check";
    } else {
        EXPECT_FALSE(pathExists(inFolder(archive)));
        EXPECT_TRUE(pathExists(inStorage(archive)));
        // Handled once: the record holds either an extraction or a failure, and the test does not
        // tell which.
        ASSERT_EQ(extractor.records().size(), 1u);
    }
}

std::string wholeZip()
{
    // A 5000-byte entry plus a small one, so the archive is big enough for half of it to lose the
    // zip's central directory, which sits at the end of the file.
    return archiveBytes(ArchiveKind::zip, {{"a.txt", std::string(5000, 'a')}, {"b.txt", "b"}});
}

std::string cutShort(const std::string& bytes)
{
    // Keeps the first half, rounding down: 5000 bytes keep 2500, and 5 bytes keep 2.
    return bytes.substr(0, bytes.size() / 2);
}

// Written long enough ago that no download of it can still be under way.
void leftForElevenMinutes(const std::string& path)
{
    // Eleven minutes back, one minute past the ten-minute window, so the file's age alone never
    // holds it back.
    fs::last_write_time(path, fs::file_time_type::clock::now() - 11min);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExtractUnfinishedDownload,
    testing::Values(
        DownloadCase{"EmptyPlaceholderBesideItsPart",
                     [](const std::string& f) {
                         // An empty x.zip beside a .part holding half an archive; the
                         // placeholder's own bytes say nothing about whether it is whole.
                         writeFile(f + "/x.zip", "");
                         writeFile(f + "/x.zip.part", cutShort(wholeZip()));
                         // Only x.zip is aged, so in this case the wait must come from the .part
                         // beside it and not from a recent change.
                         leftForElevenMinutes(f + "/x.zip");
                     },
                     "x.zip", true},
        DownloadCase{"ZipWithoutItsEndJustWritten",
                     [](const std::string& f) { writeFile(f + "/x.zip", cutShort(wholeZip())); }, "x.zip", true},
        DownloadCase{"SevenZipHeaderPastTheEndJustWritten",
                     [](const std::string& f) {
                         // The 7z's header lies near its end, so halving it leaves the start
                         // header pointing past the end of the file.
                         writeFile(f + "/x.7z",
                                   cutShort(archiveBytes(ArchiveKind::sevenZip, {{"a.txt", std::string(5000, 'a')}})));
                     },
                     "x.7z", true},
        DownloadCase{"CutZipOfLongAgoBesideAChromeDownload",
                     [](const std::string& f) {
                         // Aged and cut short, but a .crdownload of the same name is still being
                         // written beside it, so it waits.
                         writeFile(f + "/x.zip", cutShort(wholeZip()));
                         writeFile(f + "/x.zip.crdownload", "more");
                         leftForElevenMinutes(f + "/x.zip");
                     },
                     "x.zip", true},
        // Nothing more came for ten minutes: damaged, as today.
        DownloadCase{"CutZipLeftForTenMinutes",
                     [](const std::string& f) {
                         // Cut short, aged and with nothing beside it: it is no longer waited for
                         // and is handled, which means it is filed.
                         writeFile(f + "/x.zip", cutShort(wholeZip()));
                         leftForElevenMinutes(f + "/x.zip");
                     },
                     "x.zip", false},
        // Whole by its structure: a file of that name being downloaded again does not hold it.
        DownloadCase{"WholeZipBesideAPart",
                     [](const std::string& f) {
                         // The zip's own structure is whole, so an empty .part of the same name
                         // does not delay it.
                         writeFile(f + "/x.zip", wholeZip());
                         writeFile(f + "/x.zip.part", "");
                     },
                     "x.zip", false}),
    [](const testing::TestParamInfo<DownloadCase>& info) { return std::string(info.param.title); });

// Only the archiver that was installed runs: one that is gone, damaged or replaced is installed
// again first, and what stood in its place never runs.
// A program that leaves F/planted-ran behind when it runs.
std::string plantedScript(const std::string& toolFolder)
{
    // toolFolder is inside the watched folder, so "/../planted-ran" lands in the watched folder
    // itself, which is where the test looks for it.
    return "#!/bin/sh\ntouch '" + toolFolder + "/../planted-ran'\n";
}

struct ArchiverTamperingCase {
    const char* title;
    // Changes the installed archiver in the tool folder before the pass runs.
    std::function<void(const std::string& toolFolder)> tamper;
    friend void PrintTo(const ArchiverTamperingCase& c, std::ostream* out) { *out << c.title; }
};

class ExtractPassWithTamperedArchiver : public ExtractPass,
                                        public testing::WithParamInterface<ArchiverTamperingCase> {};

TEST_P(ExtractPassWithTamperedArchiver, InstallsItAgainAndNeverRunsWhatWasThere)
{
    // The tool folder lives inside the watched folder, next to the archives.
    const std::string toolFolder = inFolder(toolFolderName);
    GetParam().tamper(toolFolder);
    writeArchive(inFolder("a.zip"), ArchiveKind::zip, {{"a.txt", "a"}});

    extractor.runExtractionPass();

    // Whatever was done to the tool folder, the archive is handled normally, with no failure
    // label.
    EXPECT_EQ(window.events(), (std::vector<std::string>{startedLabel("a.zip"), doneLabel}));
    EXPECT_FALSE(pathExists(inFolder("planted-ran")));
    EXPECT_EQ(readFile(inFolder("a.txt")), "a");
    // The archiver file in the tool folder holds the built archiver's bytes again, so it was
    // installed anew.
    EXPECT_TRUE(readFile(toolFolder + "/WinRAR.exe") == readFile(builtArchiver()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExtractPassWithTamperedArchiver,
    testing::Values(ArchiverTamperingCase{"ToolFolderRemoved", [](const std::string& tool) { fs::remove_all(tool); }},
                    ArchiverTamperingCase{"ArchiverReplaced",
                                          [](const std::string& tool) {
                                              // The archiver is replaced by an executable script
                                              // that leaves planted-ran behind if it is ever
                                              // started.
                                              writeFile(tool + "/WinRAR.exe", plantedScript(tool));
                                              fs::permissions(tool + "/WinRAR.exe", fs::perms(0755));
                                          }},
                    ArchiverTamperingCase{
                        "ArchiverWritableByOthers",
                        [](const std::string& tool) { fs::permissions(tool + "/WinRAR.exe", fs::perms(0777)); }},
                    ArchiverTamperingCase{"ArchiverIsALink",
                                          [](const std::string& tool) {
                                              // The planted script sits outside the tool folder,
                                              // and the archiver's name becomes a symbolic link to
                                              // it.
                                              const std::string planted = tool + "/../planted.sh";
                                              writeFile(planted, plantedScript(tool));
                                              fs::permissions(planted, fs::perms(0755));
                                              fs::remove(tool + "/WinRAR.exe");
                                              fs::create_symlink(planted, tool + "/WinRAR.exe");
                                          }}),
    [](const testing::TestParamInfo<ArchiverTamperingCase>& info) { return info.param.title; });

TEST_F(ExtractPass, ArchiveStaysWhenTheArchiverCannotBeInstalled)
{
    // A regular file where the tool folder belongs means the folder cannot be created, so the
    // archiver cannot be installed.
    fs::remove_all(inFolder(toolFolderName));
    writeFile(inFolder(toolFolderName), "a file where the tool folder belongs");
    writeArchive(inFolder("a.zip"), ArchiveKind::zip, {{"a.txt", "a"}});

    extractor.runExtractionPass();

    // The failure label names the archive with the reason that the archiver could not be
    // installed.
    EXPECT_EQ(window.events(),
              (std::vector<std::string>{startedLabel("a.zip"), failedLabel("a.zip", "无法安装解压程序")}));
    // The archive is neither filed nor extracted, so a later pass can still try it again.
    EXPECT_TRUE(pathExists(inFolder("a.zip")));
    EXPECT_FALSE(pathExists(inStorage("a.zip")));
    EXPECT_FALSE(pathExists(inFolder("a.txt")));

    // Once the archiver can be installed again, the archive is handled.
    fs::remove(inFolder(toolFolderName));
    // Clears the recorded events so that the check below sees only the second pass.
    window.forgetEvents();
    extractor.runExtractionPass();
    EXPECT_EQ(window.events(), (std::vector<std::string>{startedLabel("a.zip"), doneLabel}));
    EXPECT_EQ(readFile(inFolder("a.txt")), "a");
    EXPECT_TRUE(pathExists(inStorage("a.zip")));
}

struct NothingToDoCase {
    const char* title;
    // Fills the watched folder with what must leave the pass nothing to do.
    std::function<void(const std::string& folder)> prepare;
    friend void PrintTo(const NothingToDoCase& c, std::ostream* out) { *out << c.title; }
};

class ExtractPassWithNothingToDo : public ExtractPass, public testing::WithParamInterface<NothingToDoCase> {};

TEST_P(ExtractPassWithNothingToDo, TouchesNeitherLabelNorPeriodNorFolder)
{
    GetParam().prepare(folder.path());
    // A snapshot of every path and its bytes below the folder, compared whole after the passes, so
    // any file created, moved or changed shows up.
    const auto before = treeBelow(folder.path());

    extractor.runExtractionPass();
    extractor.runExtractionPass();

    // No label or period event was sent; even the tool folder was not created, since the tree is
    // unchanged.
    EXPECT_TRUE(window.events().empty());
    EXPECT_TRUE(treeBelow(folder.path()) == before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExtractPassWithNothingToDo,
    testing::Values(NothingToDoCase{"EmptyFolder", [](const std::string&) {}},
                    NothingToDoCase{"OtherFilesOnly",
                                    [](const std::string& f) {
                                        writeFile(f + "/notes.txt", "x");
                                        // A .part or .tar name is not taken as an archive, even
                                        // one whose name contains ".zip".
                                        writeFile(f + "/archive.zip.part", "partial download");
                                        writeFile(f + "/tar.tar", "x");
                                    }},
                    NothingToDoCase{"SubFolderNamedLikeAnArchive",
                                    [](const std::string& f) {
                                        // Folders named like archives are skipped; only files
                                        // count.
                                        fs::create_directories(f + "/x.zip/inside");
                                        fs::create_directories(f + "/y.iso");
                                    }},
                    NothingToDoCase{"ArchiveOnlyBelowTheTopLevel",
                                    [](const std::string& f) {
                                        // Only the top level of the watched folder is searched, so
                                        // an archive in a subfolder is left alone.
                                        fs::create_directories(f + "/sub");
                                        writeArchive(f + "/sub/deep.zip", ArchiveKind::zip, {{"deep.txt", "d"}});
                                    }}),
    [](const testing::TestParamInfo<NothingToDoCase>& info) { return info.param.title; });

TEST_F(ExtractPass, FolderTextWithTrailingSeparatorIsUsedAsItIs)
{
    // The folder text ends in "/" and is used as given, and extraction and filing still reach the
    // same folder.
    window.writeFolderText(folder.path() + "/");
    writeArchive(inFolder("a.zip"), ArchiveKind::zip, {{"a.txt", "a"}});

    extractor.runExtractionPass();

    EXPECT_EQ(window.events(), (std::vector<std::string>{startedLabel("a.zip"), doneLabel}));
    EXPECT_EQ(readFile(inFolder("a.txt")), "a");
    EXPECT_TRUE(pathExists(inStorage("a.zip")));
}

TEST_F(ExtractPass, ArchiveWhoseNameIsTakenInStorageIsFiledUnderTheFirstFreeNumber)
{
    // Storage already holds a.zip and a(1).zip, so the new a.zip is filed as a(2).zip: the number
    // goes before the extension and counts up from 1 past each name that is taken.
    fs::create_directories(inFolder(storageFolderName));
    writeFile(inStorage("a.zip"), "an older archive of the same name");
    writeFile(inStorage("a(1).zip"), "another older one");
    writeArchive(inFolder("a.zip"), ArchiveKind::zip, {{"a.txt", "new"}});
    const std::string newBytes = readFile(inFolder("a.zip"));

    extractor.runExtractionPass();

    EXPECT_EQ(readFile(inStorage("a.zip")), "an older archive of the same name");
    EXPECT_EQ(readFile(inStorage("a(1).zip")), "another older one");
    EXPECT_TRUE(readFile(inStorage("a(2).zip")) == newBytes);
    EXPECT_FALSE(pathExists(inFolder("a.zip")));
    EXPECT_EQ(readFile(inFolder("a.txt")), "new");
}

// An archive whose entries land in the storage folder, under the names our own archives are filed
// under: the numbering of filing moves past them, and nothing anyone put there is replaced.
struct StorageEntriesCase {
    const char* title;
    // Already in storage before the archive comes: name → bytes.
    ArchiveContents alreadyFiled;
    // The archive x.zip's entries (beside a payload).
    ArchiveContents entries;
};

void PrintTo(const StorageEntriesCase& given, std::ostream* out)
{
    *out << given.title;
}

class ExtractIntoStorage : public ExtractPass, public testing::WithParamInterface<StorageEntriesCase> {};

TEST_P(ExtractIntoStorage, NothingThereIsReplacedAndTheArchiveIsFiledWhereItsRecordSays)
{
    const StorageEntriesCase& given = GetParam();
    fs::create_directories(inFolder(storageFolderName));
    for (const auto& [name, bytes] : given.alreadyFiled)
        writeFile(inStorage(name), bytes);
    ArchiveContents contents = given.entries;
    // A payload entry is always added so there is a plain file to check beside the case's storage
    // entries.
    contents["payload.txt"] = "payload";
    writeArchive(inFolder("x.zip"), ArchiveKind::zip, contents);
    const std::string archive = readFile(inFolder("x.zip"));

    extractor.runExtractionPass();
    // A second pass would handle anything the first left as an archive, and there must still be
    // one record only.
    extractor.runExtractionPass();

    ASSERT_EQ(extractor.records().size(), 1u);
    const ExtractionRecord record = extractor.records()[0];
    EXPECT_TRUE(record.extracted);
    ASSERT_FALSE(record.filedAs.empty());
    // The record's filedAs is the name the archive really has in storage, whichever number it
    // took.
    EXPECT_TRUE(readFile(inStorage(record.filedAs)) == archive);
    EXPECT_FALSE(pathExists(inFolder("x.zip")));
    EXPECT_EQ(readFile(inFolder("payload.txt")), "payload");
    // Every file there was and every entry is still somewhere in storage, each once.
    std::multiset<std::string> kept;
    // Collects the bytes of every file in storage, skipping folder entries, whose keys end in "/".
    for (const auto& [path, bytes] : treeBelow(inFolder(storageFolderName)))
        if (!path.ends_with("/"))
            kept.insert(bytes);
    // Storage must then hold the archive, everything filed before, and every file entry of the
    // archive, each exactly once; a replaced file would drop a value and add a duplicate.
    std::multiset<std::string> expected{archive};
    for (const auto& [name, bytes] : given.alreadyFiled)
        expected.insert(bytes);
    for (const auto& [path, bytes] : given.entries)
        if (!path.ends_with("/"))
            expected.insert(bytes);
    EXPECT_EQ(kept, expected);
    // Files filed before also keep their names, not just their bytes.
    for (const auto& [name, bytes] : given.alreadyFiled)
        EXPECT_EQ(readFile(inStorage(name)), bytes) << name;
}

// Entries under this prefix extract into the storage folder itself.
const std::string storagePrefix = storageFolderName + "/";

// Entries named x.zip and x(1).zip; the same with x.zip and x(1).zip already filed and an entry
// taking x(2).zip; and a folder named x(1).zip where the next free number would be.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExtractIntoStorage,
    testing::Values(
        StorageEntriesCase{"TheNamesItWouldBeFiledUnder",
                           {},
                           {{storagePrefix + "x.zip", "entry x"}, {storagePrefix + "x(1).zip", "entry x1"}}},
        StorageEntriesCase{"TheNamesOfArchivesFiledBefore",
                           {{"x.zip", "filed before"}, {"x(1).zip", "filed before too"}},
                           {{storagePrefix + "x.zip", "entry x"},
                            {storagePrefix + "x(1).zip", "entry x1"},
                            {storagePrefix + "x(2).zip", "entry x2"}}},
        StorageEntriesCase{"AFolderUnderTheNextNumber",
                           {{"x.zip", "filed before"}},
                           {{storagePrefix + "x(1).zip/", ""}, {storagePrefix + "x(1).zip/inside.txt", "inside"}}}),
    [](const testing::TestParamInfo<StorageEntriesCase>& info) { return std::string(info.param.title); });

// An archive found inside an archive is not handled in the same pass; it waits for the next one.
TEST_F(ExtractPass, ArchiveInsideAnArchiveIsHandledByALaterPass)
{
    const std::string inner = archiveBytes(ArchiveKind::sevenZip, {{"deep.txt", "from the inner archive"}});
    writeArchive(inFolder("outer.zip"), ArchiveKind::zip, {{"inner.7z", inner}});

    // The first pass extracts inner.7z into the folder but leaves it alone there.
    extractor.runExtractionPass();
    EXPECT_TRUE(readFile(inFolder("inner.7z")) == inner);
    EXPECT_FALSE(pathExists(inFolder("deep.txt")));
    EXPECT_TRUE(pathExists(inStorage("outer.zip")));

    // The second pass finds inner.7z at the top level and handles it like any other archive.
    extractor.runExtractionPass();
    EXPECT_EQ(readFile(inFolder("deep.txt")), "from the inner archive");
    EXPECT_FALSE(pathExists(inFolder("inner.7z")));
    EXPECT_TRUE(pathExists(inStorage("inner.7z")));
    EXPECT_EQ(window.events(),
              (std::vector<std::string>{startedLabel("outer.zip"), doneLabel, startedLabel("inner.7z"), doneLabel}));
}

TEST_F(ExtractPass, NamesWithBlanksAndChineseCharacters)
{
    // Names with blanks and Chinese characters must reach the archiver whole.
    const std::string zipName = "我的 压缩 包.zip";
    const std::string sevenName = "资料 二.7z";
    writeArchive(inFolder(zipName), ArchiveKind::zip,
                 {{"说明 文件.txt", "说明"}, {"子 目录/", ""}, {"子 目录/数据 1.txt", "数据"}});
    writeArchive(inFolder(sevenName), ArchiveKind::sevenZip, {{"第二 个.txt", "二"}});

    extractor.runExtractionPass();

    EXPECT_EQ(window.events(),
              (std::vector<std::string>{startedLabel(zipName), doneLabel, startedLabel(sevenName), doneLabel}));
    EXPECT_EQ(readFile(inFolder("说明 文件.txt")), "说明");
    EXPECT_EQ(readFile(inFolder("子 目录/数据 1.txt")), "数据");
    EXPECT_EQ(readFile(inFolder("第二 个.txt")), "二");
    EXPECT_TRUE(pathExists(inStorage(zipName)));
    EXPECT_TRUE(pathExists(inStorage(sevenName)));
}

TEST_F(ExtractPass, UpperCaseExtensionsAreArchivesToo)
{
    // The extension check ignores case, so LOUD.ZIP counts as a zip.
    writeArchive(inFolder("LOUD.ZIP"), ArchiveKind::zip, {{"loud.txt", "loud"}});

    extractor.runExtractionPass();

    EXPECT_EQ(readFile(inFolder("loud.txt")), "loud");
    EXPECT_TRUE(pathExists(inStorage("LOUD.ZIP")));
}

TEST_F(ExtractPass, ExtractedNameAlreadyTakenIsRenamedNotOverwritten)
{
    // The user's file already holds the name that the archive's entry would take.
    writeFile(inFolder("a.txt"), "the user's own file");
    writeArchive(inFolder("a.zip"), ArchiveKind::zip, {{"a.txt", "from the archive"}});

    extractor.runExtractionPass();

    EXPECT_EQ(readFile(inFolder("a.txt")), "the user's own file");
    // Counts every file in the whole tree, storage included, that holds the entry's bytes: exactly
    // one means it was written under another name and never twice.
    int copies = 0;
    for (const auto& [path, bytes] : treeBelow(folder.path()))
        copies += bytes == "from the archive" ? 1 : 0;
    EXPECT_EQ(copies, 1);
}

TEST_F(ExtractPass, ArchiveThatCannotBeFiledIsNotExtractedAgain)
{
    // A file where the storage folder should be: the archive cannot be filed away.
    writeFile(inFolder(storageFolderName), "in the way");
    // The archive is extracted, but with a file in the way it cannot be moved into storage.
    writeArchive(inFolder("a.zip"), ArchiveKind::zip, {{"a.txt", "a"}});

    extractor.runExtractionPass();
    extractor.runExtractionPass();
    // Three passes yet only one started and done pair: the unfiled archive is not extracted again.
    extractor.runExtractionPass();

    EXPECT_EQ(window.events(), (std::vector<std::string>{startedLabel("a.zip"), doneLabel}));
    // The archive stays beside its output, and the storage name is still the blocking file.
    EXPECT_EQ(topLevelNames(folder.path()),
              (std::set<std::string>{"a.txt", "a.zip", storageFolderName, toolFolderName}));

    // Once the way is clear it is filed, still without a second extraction.
    fs::remove(inFolder(storageFolderName));
    // With the way clear, this pass files the archive without extracting it again.
    extractor.runExtractionPass();

    EXPECT_TRUE(pathExists(inStorage("a.zip")));
    EXPECT_FALSE(pathExists(inFolder("a.zip")));
    // Still two events: filing later sends no label.
    EXPECT_EQ(window.events().size(), 2u);
    EXPECT_EQ(topLevelNames(folder.path()), (std::set<std::string>{"a.txt", storageFolderName, toolFolderName}));
}

TEST_F(ExtractPass, NewArchiveUnderTheNameOfAnUnfiledOneIsExtracted)
{
    // Blocks filing, so the first a.zip stays unfiled after it is extracted.
    writeFile(inFolder(storageFolderName), "in the way");
    writeArchive(inFolder("a.zip"), ArchiveKind::zip, {{"a.txt", "first"}});
    extractor.runExtractionPass();
    // The first archive and its output are removed, and a different archive is written under the
    // same name.
    fs::remove(inFolder("a.zip"));
    fs::remove(inFolder("a.txt"));
    writeArchive(inFolder("a.zip"), ArchiveKind::zip, {{"a.txt", "second"}, {"b.txt", "b"}});

    // The session tells this new a.zip apart from the earlier unfiled one and extracts it, which
    // b.txt shows.
    extractor.runExtractionPass();

    EXPECT_EQ(readFile(inFolder("b.txt")), "b");
    EXPECT_EQ(readFile(inFolder("a.txt")), "second");
}

TEST(ExtractPassWithoutFolder, EmptyFolderTextDoesNothing)
{
    // Built with empty folder text, so there is no folder to watch.
    RecordingWindow window{""};
    RecordingDialogs dialogs;
    // No fixture here: the session is built by hand with an empty byte block for its bundle.
    AutoExtractSession extractor{window.sink(), nullptr, ByteBlock{}, immediate()};

    extractor.runExtractionPass();

    EXPECT_TRUE(window.events().empty());
}

TEST(ExtractPassWithoutFolder, FolderThatDoesNotExistDoesNothing)
{
    TemporaryFolder parent;
    // The folder text names a path that does not exist under a fresh parent.
    RecordingWindow window{parent.path() + "/not here"};
    RecordingDialogs dialogs;
    AutoExtractSession extractor{window.sink(), nullptr, ByteBlock{}, immediate()};

    extractor.runExtractionPass();

    EXPECT_TRUE(window.events().empty());
    // The parent stays empty, so the pass did not create the missing folder.
    EXPECT_TRUE(topLevelNames(parent.path()).empty());
}

TEST_F(ExtractPass, TwoTicksAtOnceHandleEachArchiveOnce)
{
    // 8 << 20 is 8,388,608 random bytes, so the first pass is still working when the later calls
    // arrive.
    writeArchive(inFolder("big.zip"), ArchiveKind::zip, {{"big.bin", randomBytes(8 << 20, 1)}});
    writeArchive(inFolder("small.7z"), ArchiveKind::sevenZip, {{"small.txt", "s"}});

    // The first tick starts a worker; the second comes while that pass runs; two more passes are
    // asked for at the same moment on threads of their own.
    extractor.tick();
    // Comes while the worker started by the first tick is still running its pass.
    extractor.tick();
    // Two more passes are asked for at once on their own threads, overlapping the running one.
    std::thread other1([&] { extractor.runExtractionPass(); });
    std::thread other2([&] { extractor.runExtractionPass(); });
    other1.join();
    other2.join();
    // Waits up to a minute for every pass to end, so the checks below never see a pass still in
    // progress.
    ASSERT_TRUE(extractor.waitUntilNoPass(60s));

    // Each archive appears once in the events, in name order, however many passes were asked for.
    EXPECT_EQ(window.events(),
              (std::vector<std::string>{startedLabel("big.zip"), doneLabel, startedLabel("small.7z"), doneLabel}));
    // Only the extracted files, storage and the tool folder remain, so both archives were filed
    // and nothing was extracted twice.
    EXPECT_EQ(topLevelNames(folder.path()),
              (std::set<std::string>{"big.bin", "small.txt", storageFolderName, toolFolderName}));
}

}  // namespace

// "解压到同名文件夹": an archive whose entries do not all sit under one top-level name goes into a
// folder named after it (numbered when the name is taken); a lone folder or file, and every archive
// while the option is off, lands in the folder itself as before.
struct OwnFolderCase {
    const char* title;
    // The setting handed to the session before the pass.
    bool intoOwnFolder;
    // Makes the archive (or set) in the watched folder, and whatever is there before.
    std::function<void(const std::string& folder)> make;
    // The folder's top level afterwards, besides the storage and tool folders.
    std::set<std::string> topLevel;
    // Files that must hold these bytes afterwards, relative to the folder.
    std::map<std::string, std::string> files;
};

void PrintTo(const OwnFolderCase& c, std::ostream* out)
{
    *out << c.title;
}

// Two top-level names, a.txt and b, so with the option on the entries are wrapped in a folder of
// the archive's name.
const ArchiveContents scattered = {{"a.txt", "A"}, {"b/", ""}, {"b/c.txt", "C"}};

class ExtractPassOwnFolder : public ExtractPass, public ::testing::WithParamInterface<OwnFolderCase> {};

TEST_P(ExtractPassOwnFolder, PutsTheArchiveWhereExpected)
{
    const OwnFolderCase& c = GetParam();
    c.make(folder.path());
    // The setter must be read back as given through the getter.
    extractor.setExtractIntoOwnFolder(c.intoOwnFolder);
    EXPECT_EQ(extractor.extractsIntoOwnFolder(), c.intoOwnFolder);

    extractor.runExtractionPass();

    // The last event is the done label, so the pass succeeded.
    ASSERT_EQ(window.events().back(), doneLabel);
    std::set<std::string> top = topLevelNames(folder.path());
    // Storage and the tool folder are always there and are not part of the expected table.
    top.erase(storageFolderName);
    top.erase(toolFolderName);
    EXPECT_EQ(top, c.topLevel);
    for (const auto& [path, bytes] : c.files)
        EXPECT_EQ(readFile(inFolder(path)), bytes) << path;
    // An entry named "../escape.txt" must not reach the watched folder's parent.
    EXPECT_FALSE(pathExists((fs::path(folder.path()).parent_path() / "escape.txt").string()));
}

INSTANTIATE_TEST_SUITE_P(
    Table, ExtractPassOwnFolder,
    ::testing::Values(
        OwnFolderCase{"OffTheEntriesLandInTheFolder",
                      false,
                      [](const std::string& folder) { writeArchive(folder + "/x.zip", ArchiveKind::zip, scattered); },
                      {"a.txt", "b"},
                      {{"a.txt", "A"}, {"b/c.txt", "C"}}},
        OwnFolderCase{"SeveralTopLevelEntriesGoIntoTheArchivesName",
                      true,
                      [](const std::string& folder) { writeArchive(folder + "/x.zip", ArchiveKind::zip, scattered); },
                      {"x"},
                      {{"x/a.txt", "A"}, {"x/b/c.txt", "C"}}},
        OwnFolderCase{"OneTopLevelFolderIsNotWrapped",
                      true,
                      [](const std::string& folder) {
                          // A lone top-level folder, docs, is kept as it is and not wrapped in an
                          // x folder.
                          writeArchive(folder + "/x.7z", ArchiveKind::sevenZip,
                                       {{"docs/", ""}, {"docs/a.txt", "A"}, {"docs/b.txt", "B"}});
                      },
                      {"docs"},
                      {{"docs/a.txt", "A"}, {"docs/b.txt", "B"}}},
        OwnFolderCase{"OneTopLevelFileIsNotWrapped",
                      true,
                      [](const std::string& folder) {
                          // A single file lands directly as report.pdf; its folder name would have
                          // been "report.pdf".
                          writeArchive(folder + "/report.pdf.zip", ArchiveKind::zip, {{"report.pdf", "P"}});
                      },
                      {"report.pdf"},
                      {{"report.pdf", "P"}}},
        OwnFolderCase{"ATakenNameIsNumbered",
                      true,
                      [](const std::string& folder) {
                          // x is already taken by a folder holding the user's own file, so the
                          // archive's folder becomes x(1).
                          fs::create_directory(folder + "/x");
                          writeFile(folder + "/x/a.txt", "earlier");
                          writeArchive(folder + "/x.iso", ArchiveKind::iso, scattered);
                      },
                      {"x", "x(1)"},
                      {{"x/a.txt", "earlier"}, {"x(1)/a.txt", "A"}, {"x(1)/b/c.txt", "C"}}},
        OwnFolderCase{
            "ChineseName",
            true,
            [](const std::string& folder) {
                writeArchive(folder + "/照片 二〇二四.zip", ArchiveKind::zip, {{"一.txt", "1"}, {"二.txt", "2"}});
            },
            {"照片 二〇二四"},
            {{"照片 二〇二四/一.txt", "1"}, {"照片 二〇二四/二.txt", "2"}}},
        // "...zip" would name its folder "..": the whole name is taken, numbered past the archive,
        // which is still there while it is extracted.
        OwnFolderCase{"AnArchiveOfDotsKeepsItsWholeName",
                      true,
                      [](const std::string& folder) { writeArchive(folder + "/...zip", ArchiveKind::zip, scattered); },
                      {"...zip(1)"},
                      {{"...zip(1)/a.txt", "A"}, {"...zip(1)/b/c.txt", "C"}}},
        // A name that climbs is cleaned as ever: it lands in the archive's folder, not beside the
        // watched one.
        OwnFolderCase{"ANameThatClimbsStaysInside",
                      true,
                      [](const std::string& folder) {
                          // The climbing entry is cleaned to escape.txt inside x, next to a.txt.
                          writeArchive(folder + "/x.zip", ArchiveKind::zip, {{"../escape.txt", "E"}, {"a.txt", "A"}});
                      },
                      {"x"},
                      {{"x/escape.txt", "E"}, {"x/a.txt", "A"}}},
        // Every part of a set names one folder: the set's name, without the part's number.
        OwnFolderCase{"ASplitSetIsNamedWithoutItsPartNumber",
                      true,
                      [](const std::string& folder) {
                          // Halves of one 7z split into parts .001 and .002; both map to the
                          // folder name x.
                          const std::string bytes = archiveBytes(ArchiveKind::sevenZip, scattered);
                          writeFile(folder + "/x.7z.001", bytes.substr(0, bytes.size() / 2));
                          writeFile(folder + "/x.7z.002", bytes.substr(bytes.size() / 2));
                      },
                      {"x"},
                      {{"x/a.txt", "A"}, {"x/b/c.txt", "C"}}}),
    [](const ::testing::TestParamInfo<OwnFolderCase>& info) { return info.param.title; });

TEST(OwnFolderName, IsTheArchivesNameWithoutExtensionOrPartNumber)
{
    // Pairs of archive name and folder name: extension and part number are dropped, ".partN"
    // case-insensitively and only with digits, so "x.part.rar" keeps "x.part"; only the last
    // extension goes, so "a.tar.gz.zip" gives "a.tar.gz"; names with nothing before the extension,
    // like ".zip" or "...zip", stay whole.
    const std::map<std::string, std::string> names = {{"x.zip", "x"},           {"照片.7z", "照片"},
                                                      {"x.part1.rar", "x"},     {"x.PART01.RAR", "x"},
                                                      {"x.rar", "x"},           {"x.7z.001", "x"},
                                                      {"x.zip.001", "x"},       {"a.tar.gz.zip", "a.tar.gz"},
                                                      {"v1.2.iso", "v1.2"},     {"notes.partial.rar", "notes.partial"},
                                                      {"x.part.rar", "x.part"}, {"x.001", "x"},
                                                      {".zip", ".zip"},         {"..zip", "..zip"},
                                                      {"...zip", "...zip"},     {".part1.rar", ".part1.rar"}};
    for (const auto& [archive, folder] : names)
        EXPECT_EQ(ownFolderName(archive), folder) << archive;
}

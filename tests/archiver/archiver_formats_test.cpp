// Each format the archiver reads through libarchive, with each compression libarchive can write:
// the tree, the bytes, the modes and the times come out as stored.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <random>

#include "archiver_test_support.h"

namespace {

using namespace archiver_test;

std::string repetitiveText(std::size_t lines)
{
    std::string text;
    for (std::size_t i = 0; i < lines; ++i)
        text += "line " + std::to_string(i) + " of a text that compresses well\n";
    return text;
}

// One way of writing the archive: format and options go to writeArchive as they are, and the two
// flags choose which mode checks apply after extraction.
struct FormatCase {
    std::string label;
    std::string format;
    std::string options;
    bool keepsModes;       // zip and 7z keep Unix modes as they are
    bool keepsExecutable;  // ISO 9660 without Rock Ridge has no modes at all
};

// Gives each instance its label as the test name, so labels must stay unique and made of letters,
// digits and underscores, as GoogleTest requires of parameter names.
std::string caseName(const ::testing::TestParamInfo<FormatCase>& info)
{
    return info.param.label;
}

class ArchiverFormats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(ArchiverFormats, ExtractTreeBytesModesAndTimes)
{
    const FormatCase& c = GetParam();
    TemporaryFolder work;
    const std::string binary = randomBytes(300000, 7);
    const std::string text = repetitiveText(20000);
    // The times set below reach items by index, so docs must stay at 0 and docs/deeper at 2; each
    // folder is listed before what it holds.
    std::vector<ArchiveItem> items{folder("docs"),
                                   file("docs/readme.txt", text, 0640),
                                   folder("docs/deeper"),
                                   file("docs/deeper/data.bin", binary, 0600),
                                   file("run.sh", "#!/bin/sh\necho hi\n", 0755),
                                   file("empty", "", 0644)};
    // Only the folders get a time here; the files keep the modified value file() gives them, which
    // the check on readme.txt expects to be 1600000000.
    items[0].modified = 1500000000;
    items[2].modified = 1400000000;
    writeArchive(work / "archive", c.format, c.options, items);

    // The archive and out/ are relative, so they resolve in the work folder the archiver runs in.
    const RunResult result = runArchiver({"x", "-ibck", "-or", "-er", "archive", "out/"}, work.path());
    // Stops the test here, since every check below reads the extracted tree.
    ASSERT_EQ(result.exitCode, 0) << result.standardError;
    EXPECT_EQ(result.standardError, "");
    EXPECT_EQ(result.standardOutput, "");
    // Folders are listed with a trailing slash, and the empty file must still appear as an entry.
    EXPECT_EQ(listTree(work / "out"), (std::vector<std::string>{"docs/", "docs/deeper/", "docs/deeper/data.bin",
                                                                "docs/readme.txt", "empty", "run.sh"}));
    EXPECT_EQ(readFile(work / "out/docs/readme.txt"), text);
    EXPECT_EQ(readFile(work / "out/docs/deeper/data.bin"), binary);
    EXPECT_EQ(readFile(work / "out/empty"), "");

    // One zero-filled stat buffer is reused for all three lookups; each lookup is asserted first,
    // so a failed call never leaves a stale time to compare.
    struct stat status {};
    ASSERT_EQ(::stat((work / "out/docs/readme.txt").c_str(), &status), 0);
    EXPECT_EQ(status.st_mtime, 1600000000);
    ASSERT_EQ(::stat((work / "out/docs").c_str(), &status), 0);
    // Writing readme.txt into docs changes the folder's own time, so the stored time of a folder
    // survives only if it is applied last.
    EXPECT_EQ(status.st_mtime, 1500000000) << "folder times are set after their contents";
    ASSERT_EQ(::stat((work / "out/docs/deeper").c_str(), &status), 0);
    EXPECT_EQ(status.st_mtime, 1400000000);

    // These owner bits are checked for every case, the Joliet-only disc that stores no modes
    // included; masking with 0600 leaves the other bits free.
    for (const char* name : {"docs/readme.txt", "docs/deeper/data.bin", "run.sh", "empty"})
        EXPECT_EQ(permissionsOf(work / "out" / name) & 0600, 0600u) << name << ": the owner reads and writes";
    // A folder needs owner read, write and search to be listed, filled and entered.
    for (const char* name : {"docs", "docs/deeper"})
        EXPECT_EQ(permissionsOf(work / "out" / name) & 0700, 0700u) << name;
    // Exact modes are compared only where the format stores them, so no bit beyond the stored ones
    // may be added.
    if (c.keepsModes) {
        EXPECT_EQ(permissionsOf(work / "out/docs/readme.txt"), 0640u);
        EXPECT_EQ(permissionsOf(work / "out/docs/deeper/data.bin"), 0600u);
        EXPECT_EQ(permissionsOf(work / "out/run.sh"), 0755u);
    }
    // Only the owner's execute bit of run.sh is required here.
    if (c.keepsExecutable) {
        EXPECT_EQ(permissionsOf(work / "out/run.sh") & 0100, 0100u) << "the program stays executable";
    }
}

// Eleven cases: three zip, six 7zip and two ISO 9660; both ISO cases skip exact modes, and the
// Joliet-only disc also skips the executable bit.
INSTANTIATE_TEST_SUITE_P(Libarchive, ArchiverFormats,
                         ::testing::Values(FormatCase{"ZipStored", "zip", "zip:compression=store", true, true},
                                           FormatCase{"ZipDeflate", "zip", "zip:compression=deflate", true, true},
                                           FormatCase{"Zip64", "zip", "zip:zip64", true, true},
                                           FormatCase{"SevenZipCopy", "7zip", "7zip:compression=copy", true, true},
                                           FormatCase{"SevenZipLzma", "7zip", "7zip:compression=lzma1", true, true},
                                           FormatCase{"SevenZipLzma2", "7zip", "7zip:compression=lzma2", true, true},
                                           FormatCase{"SevenZipPpmd", "7zip", "7zip:compression=ppmd", true, true},
                                           FormatCase{"SevenZipBzip2", "7zip", "7zip:compression=bzip2", true, true},
                                           FormatCase{"SevenZipDeflate", "7zip", "7zip:compression=deflate", true,
                                                      true},
                                           FormatCase{"IsoRockRidge", "iso9660", "", false, true},
                                           FormatCase{"IsoJolietOnly", "iso9660", "iso9660:!rockridge", false, false}),
                         caseName);

// Each extension names a different format than the content, and all three runs extract into the
// same out/, so the entry names a, b and c must not clash.
TEST(ArchiverFormats, FormatIsFoundFromTheContentNotTheName)
{
    TemporaryFolder work;
    writeArchive(work / "really-a-7z.zip", "7zip", "", {file("a.txt", "seven")});
    writeArchive(work / "really-a-zip.iso", "zip", "", {file("b.txt", "zip")});
    writeArchive(work / "really-an-iso.7z", "iso9660", "", {file("c.txt", "iso")});
    for (const char* name : {"really-a-7z.zip", "really-a-zip.iso", "really-an-iso.7z"}) {
        const RunResult result = runArchiver({"x", name, "out/"}, work.path());
        EXPECT_EQ(result.exitCode, 0) << name << ": " << result.standardError;
    }
    // The listing holds all three files only if every run extracted its archive.
    EXPECT_EQ(listTree(work / "out"), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
    EXPECT_EQ(readFile(work / "out/c.txt"), "iso");
}

// libarchive's own zisofs writer damages the data it compresses (bsdtar cannot read it back either),
// so the zisofs disc is a fixture made by xorriso (data/iso/make_iso_fixtures.sh).
TEST(ArchiverFormats, ZisofsDiscMadeByXorriso)
{
    TemporaryFolder work;
    const RunResult result = runArchiver(
        {"x", "-ibck", "-or", "-er", std::string(ARCHIVER_TEST_DATA_DIR) + "/iso/zisofs.iso", "out/"}, work.path());
    ASSERT_EQ(result.exitCode, 0) << result.standardError;
    std::string text;
    // Rebuilds the text the fixture holds: 6000 lines numbered from 1, each "zisofs line N\n".
    for (int line = 1; line <= 6000; ++line)
        text += "zisofs line " + std::to_string(line) + "\n";
    EXPECT_EQ(listTree(work / "out"), (std::vector<std::string>{"random.bin", "text.txt"}));
    EXPECT_EQ(readFile(work / "out/text.txt"), text);
    // The test does not rebuild random.bin, so only its size is compared.
    EXPECT_EQ(readFile(work / "out/random.bin").size(), 8000u);
    struct stat status {};
    ASSERT_EQ(::stat((work / "out/text.txt").c_str(), &status), 0);
    EXPECT_EQ(status.st_mtime, 1614834367);
}

// zisofs discs as the two tools that make them write them. Blocks of zeros are left out of the
// compressed data (libarchive hands out nothing for those at a file's end), files that do not shrink
// are left plain beside compressed ones, and the Joliet tree names the compressed data without
// saying it is compressed: each file must still come out with exactly its bytes.
struct ZisofsDiscCase {
    // Used as the test name.
    const char* title;
    std::vector<std::vector<std::string>> commands;  // run in the work folder; "{tree}", "{image}" replaced
};

class ArchiverZisofsDiscs : public ::testing::TestWithParam<ZisofsDiscCase> {};

TEST_P(ArchiverZisofsDiscs, GiveEveryFileItsBytes)
{
    TemporaryFolder work;
    // A std::map iterates in sorted key order, which lets the names collected below be compared
    // directly with the sorted listing of out/.
    const std::map<std::string, std::string> files{
        {"zeros-at-end.bin", "hello\n" + std::string(300000, '\0')},
        {"text.txt", repetitiveText(5000)},
        {"tiny.txt", "tiny\n"},
        {"noise.bin", randomBytes(700000, 7)},
    };
    fs::create_directory(work / "tree");
    for (const auto& [name, data] : files)
        writeFile(work / "tree" / name, data);
    // Taken by value, so the placeholders are replaced in a copy and the parameter stays intact
    // for other runs.
    for (std::vector<std::string> command : GetParam().commands) {
        for (std::string& argument : command) {
            // Placeholders become absolute paths inside the work folder, so the tools need no
            // particular working folder.
            if (argument == "{tree}")
                argument = (work / "tree").string();
            else if (argument == "{packed}")
                argument = (work / "packed").string();
            else if (argument == "{image}")
                argument = (work / "disc.iso").string();
        }
        // The first word is the program, the rest its arguments.
        const std::string program = command.front();
        command.erase(command.begin());
        const RunResult made = runProgram(program, command);
        // A tool that fails stops the test before the archiver is run on an image that may not
        // exist.
        ASSERT_EQ(made.exitCode, 0) << program << ": " << made.standardError;
    }
    const RunResult result = runArchiver({"x", "-ibck", "disc.iso", "out/"}, work.path());
    ASSERT_EQ(result.exitCode, 0) << result.standardError;
    std::vector<std::string> names;
    for (const auto& [name, data] : files) {
        names.push_back(name);
        // EXPECT_TRUE on == keeps a mismatch from printing files of hundreds of kilobytes in full,
        // as EXPECT_EQ would.
        EXPECT_TRUE(readFile(work / "out" / name) == data) << name;
    }
    // Every file must come out, and nothing beyond them.
    EXPECT_EQ(listTree(work / "out"), names);
}

// Xorriso makes the disc in one command; the second case first packs the tree into {packed} with
// mkzftree, then makes the disc from it.
INSTANTIATE_TEST_SUITE_P(Tools, ArchiverZisofsDiscs,
                         ::testing::Values(ZisofsDiscCase{"Xorriso",
                                                          {{"/usr/bin/xorriso", "-outdev", "{image}", "-map", "{tree}",
                                                            "/", "-set_filter_r", "--zisofs", "/", "--", "-commit"}}},
                                           ZisofsDiscCase{"MkzftreeAndGenisoimage",
                                                          {{"/usr/bin/mkzftree", "{tree}", "{packed}"},
                                                           {"/usr/bin/genisoimage", "-quiet", "-R", "-J", "-z", "-o",
                                                            "{image}", "{packed}"}}}),
                         [](const ::testing::TestParamInfo<ZisofsDiscCase>& info) { return info.param.title; });

TEST(ArchiverFormats, IsoFilesAreNeverOwnerReadOnly)
{
    TemporaryFolder work;
    // The folder and the file are stored read-only, so the masks below hold only if extraction
    // adds owner write, and owner search on the folder.
    writeArchive(work / "disc.iso", "iso9660", "", {folder("ro", 0555), file("ro/locked.txt", "iso data", 0444)});
    const RunResult result = runArchiver({"x", "-er", "disc.iso", "out/"}, work.path());
    ASSERT_EQ(result.exitCode, 0) << result.standardError;
    EXPECT_EQ(readFile(work / "out/ro/locked.txt"), "iso data");
    EXPECT_EQ(permissionsOf(work / "out/ro/locked.txt") & 0600, 0600u);
    EXPECT_EQ(permissionsOf(work / "out/ro") & 0700, 0700u);
}

TEST(ArchiverFormats, EmptyArchiveExtractsNothingAndSaysSo)
{
    TemporaryFolder work;
    // A zip with no items at all.
    writeArchive(work / "empty.zip", "zip", "", {});
    const RunResult result = runArchiver({"x", "empty.zip", "out/"}, work.path());
    // Exit code 10 is what this run must give when there is nothing to extract, together with the
    // message checked below.
    EXPECT_EQ(result.exitCode, 10) << result.standardError;
    EXPECT_NE(result.standardError.find("no files to extract"), std::string::npos) << result.standardError;
    EXPECT_TRUE(listTree(work / "out").empty());
}

}  // namespace

// -own:X: an archive whose entries do not all sit under one top-level name is extracted into a folder
// X of its own (X(1), X(2), … when X is taken), and the run says where on a line before the written
// line; one with a single top-level folder or file, and any run without -own, lands as before. The
// folder changes nothing of what an archive may do: names are cleaned and links judged as ever.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>

#include "archiver_test_support.h"
#include "common/archiver_contract.h"

namespace {

using namespace archiver_test;

// Everything under folder, relative and sorted: "d/" for a folder, "l -> t" for a link, and
// "f = contents" for a file.
std::vector<std::string> treeOf(const fs::path& folder)
{
    std::vector<std::string> tree;
    for (const auto& item : fs::recursive_directory_iterator(folder)) {
        const std::string name = item.path().lexically_relative(folder).generic_string();
        if (item.is_symlink())
            tree.push_back(name + " -> " + fs::read_symlink(item.path()).generic_string());
        else if (item.is_directory())
            tree.push_back(name + "/");
        else
            tree.push_back(name + " = " + readFile(item.path()));
    }
    std::sort(tree.begin(), tree.end());
    return tree;
}

// Runs the archiver as the pass does (totals asked for, so that the own-folder line is said), on
// archive in work, into work/out/.
RunResult extractAsThePass(const fs::path& work, const std::string& archive, const std::optional<std::string>& own)
{
    std::vector<std::string> shell = {"-c", std::string(common::writtenTotalsRequest) + " exec \"$0\" \"$@\"",
                                      archiverPath()};
    const std::vector<std::string> line = common::archiverCommandLine("", archive, "out", false, own);
    shell.insert(shell.end(), line.begin() + 1, line.end());
    return runProgram("/bin/sh", shell, work);
}

struct OwnFolderCase {
    const char* title;
    std::string archive;  // its name in the work folder
    std::function<void(const fs::path& archive)> make;
    std::optional<std::string> own;  // -own:X, or none
    // What out/ holds before the run (made when missing).
    std::function<void(const fs::path& out)> before;
    std::vector<std::string> after;  // treeOf(out) after it
    std::optional<std::string> ownFolderSaid;
    int exitCode = 0;
};

void PrintTo(const OwnFolderCase& c, std::ostream* out)
{
    *out << c.title;
}

void nothingBefore(const fs::path&) {}

void makeTwoTopLevelEntries(const fs::path& archive)
{
    writeArchive(archive, "zip", "", {file("a.txt", "A"), folder("b"), file("b/c.txt", "C")});
}

class ArchiverOwnFolder : public ::testing::TestWithParam<OwnFolderCase> {};

TEST_P(ArchiverOwnFolder, PutsTheEntriesWhereExpected)
{
    const OwnFolderCase& c = GetParam();
    TemporaryFolder work;
    c.make(work / c.archive);
    fs::create_directories(work / "out");
    c.before(work / "out");

    const RunResult result = extractAsThePass(work.path(), c.archive, c.own);

    EXPECT_EQ(result.exitCode, c.exitCode) << result.standardError;
    EXPECT_EQ(treeOf(work / "out"), c.after) << result.standardError;
    EXPECT_EQ(common::lastOwnFolder(result.standardError), c.ownFolderSaid) << result.standardError;
    // The line comes before the written line, as the contract says.
    if (c.ownFolderSaid) {
        const std::string& said = result.standardError;
        EXPECT_LT(said.rfind(common::ownFolderLineTag), said.rfind(common::writtenLineTag)) << said;
    }
    // Nothing beside the archive and out/ in the work folder, nothing left staged in out/.
    std::vector<std::string> top;
    for (const auto& item : fs::directory_iterator(work.path()))
        top.push_back(item.path().filename().string());
    std::vector<std::string> expected{c.archive, "out"};
    std::sort(top.begin(), top.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(top, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ArchiverOwnFolder,
    ::testing::Values(
        OwnFolderCase{"SeveralTopLevelEntriesGoIntoTheirOwnFolder",
                      "x.zip",
                      makeTwoTopLevelEntries,
                      "x",
                      nothingBefore,
                      {"x/", "x/a.txt = A", "x/b/", "x/b/c.txt = C"},
                      "x"},
        OwnFolderCase{"WithoutTheSwitchTheyLandAsBefore",
                      "x.zip",
                      makeTwoTopLevelEntries,
                      std::nullopt,
                      nothingBefore,
                      {"a.txt = A", "b/", "b/c.txt = C"},
                      std::nullopt},
        OwnFolderCase{
            "OneTopLevelFolderIsMergedAsBefore",
            "x.zip",
            [](const fs::path& archive) {
                writeArchive(archive, "zip", "", {folder("docs"), file("docs/a.txt", "new"), file("docs/b.txt", "B")});
            },
            "x",
            [](const fs::path& out) {
                fs::create_directories(out / "docs");
                writeFile(out / "docs/a.txt", "old");
            },
            {"docs/", "docs/a(1).txt = new", "docs/a.txt = old", "docs/b.txt = B"},
            std::nullopt},
        // A lone file is not scattered: report.pdf.zip gives report.pdf, not report.pdf/report.pdf.
        OwnFolderCase{"OneTopLevelFileLandsAsBefore",
                      "report.pdf.zip",
                      [](const fs::path& archive) { writeArchive(archive, "zip", "", {file("report.pdf", "P")}); },
                      "report.pdf",
                      nothingBefore,
                      {"report.pdf = P"},
                      std::nullopt},
        // The folder is new: a name the destination has already is no reason to number one inside it.
        OwnFolderCase{"NamesInsideTheFolderAreNotNumberedForTheDestination",
                      "x.zip",
                      makeTwoTopLevelEntries,
                      "x",
                      [](const fs::path& out) { writeFile(out / "a.txt", "old"); },
                      {"a.txt = old", "x/", "x/a.txt = A", "x/b/", "x/b/c.txt = C"},
                      "x"},
        OwnFolderCase{"AFolderOfTheNameIsNotMergedInto",
                      "x.zip",
                      makeTwoTopLevelEntries,
                      "x",
                      [](const fs::path& out) {
                          fs::create_directory(out / "x");
                          writeFile(out / "x/a.txt", "old");
                      },
                      {"x(1)/", "x(1)/a.txt = A", "x(1)/b/", "x(1)/b/c.txt = C", "x/", "x/a.txt = old"},
                      "x(1)"},
        OwnFolderCase{"AFileOfTheNameIsKept",
                      "x.zip",
                      makeTwoTopLevelEntries,
                      "x",
                      [](const fs::path& out) {
                          writeFile(out / "x", "file");
                          writeFile(out / "x(1)", "file");
                      },
                      {"x = file", "x(1) = file", "x(2)/", "x(2)/a.txt = A", "x(2)/b/", "x(2)/b/c.txt = C"},
                      "x(2)"},
        // The number goes at the end of a folder's name, which has no extension.
        OwnFolderCase{"ADottedNameIsNumberedAtItsEnd",
                      "v1.2.zip",
                      makeTwoTopLevelEntries,
                      "v1.2",
                      [](const fs::path& out) { fs::create_directory(out / "v1.2"); },
                      {"v1.2(1)/", "v1.2(1)/a.txt = A", "v1.2(1)/b/", "v1.2(1)/b/c.txt = C", "v1.2/"},
                      "v1.2(1)"},
        OwnFolderCase{"ChineseNames",
                      "照片 二〇二四.zip",
                      [](const fs::path& archive) {
                          writeArchive(archive, "zip", "", {file("一.txt", "1"), file("二.txt", "2")});
                      },
                      "照片 二〇二四",
                      nothingBefore,
                      {"照片 二〇二四/", "照片 二〇二四/一.txt = 1", "照片 二〇二四/二.txt = 2"},
                      "照片 二〇二四"},
        // A line break in the archive's name cannot end the own-folder line early.
        OwnFolderCase{"ControlCharactersInTheNameBecomeUnderscores",
                      "a\nb.zip",
                      makeTwoTopLevelEntries,
                      "a\nb",
                      nothingBefore,
                      {"a_b/", "a_b/a.txt = A", "a_b/b/", "a_b/b/c.txt = C"},
                      "a_b"},
        // Names that climb are cleaned as ever; links that lead out of the folder are not made, and
        // one that climbs from its top would leave it.
        OwnFolderCase{
            "EntriesThatTryToEscapeStayInside",
            "x.zip",
            [](const fs::path& archive) {
                writeHandZip(archive, {unixFile("../../up.txt", "U", 0100644), unixFile("/abs/a.txt", "A", 0100644)});
            },
            "x",
            nothingBefore,
            {"x/", "x/abs/", "x/abs/a.txt = A", "x/up.txt = U"},
            "x"},
        OwnFolderCase{"LinksThatLeadOutAreNotMade",
                      "x.zip",
                      [](const fs::path& archive) {
                          writeArchive(archive, "zip", "",
                                       {file("a.txt", "A"), symbolicLink("up", "../a.txt"),
                                        symbolicLink("abs", "/etc/passwd"), symbolicLink("in", "a.txt")});
                      },
                      "x",
                      nothingBefore,
                      {"x/", "x/a.txt = A", "x/in -> a.txt"},
                      "x",
                      1},
        // Into the destination itself, a link is judged against what is there: out/t/sub leads
        // elsewhere, so t/l, which goes through it, is not made.
        OwnFolderCase{"OneTopLevelFolderIsJudgedAgainstTheDestination",
                      "x.zip",
                      [](const fs::path& archive) {
                          writeArchive(archive, "zip", "", {folder("t"), symbolicLink("t/l", "sub/x")});
                      },
                      "x",
                      [](const fs::path& out) {
                          fs::create_directories(out / "t");
                          fs::create_directory_symlink("/tmp", out / "t/sub");
                      },
                      {"t/", "t/sub -> /tmp"},
                      std::nullopt,
                      1}),
    [](const ::testing::TestParamInfo<OwnFolderCase>& info) { return info.param.title; });

TEST(ArchiverOwnFolder, AFailedRunLeavesNoFolder)
{
    TemporaryFolder work;
    writeArchive(work / "x.zip", "zip", "", {file("a.txt", std::string(4096, 'a')), file("b.txt", "b")});
    fs::create_directories(work / "out");
    std::vector<std::string> shell = {
        "-c",           "AUTOEXTRACT_ARCHIVER_SPACE_RESERVE=18000000000000000000 exec \"$0\" \"$@\"",
        archiverPath(), "x",
        "-or",          "-own:x",
        "x.zip",        "out/"};

    const RunResult result = runProgram("/bin/sh", shell, work.path());

    EXPECT_EQ(result.exitCode, 5) << result.standardError;
    EXPECT_EQ(treeOf(work / "out"), std::vector<std::string>{}) << result.standardError;
}

TEST(ArchiverOwnFolder, ByHandNothingIsSaid)
{
    TemporaryFolder work;
    makeTwoTopLevelEntries(work / "x.zip");

    const RunResult result = runArchiver({"x", "-or", "-own:x", "x.zip", "out/"}, work.path());

    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardError, "");
    EXPECT_EQ(treeOf(work / "out"), (std::vector<std::string>{"x/", "x/a.txt = A", "x/b/", "x/b/c.txt = C"}));
}

TEST(ArchiverOwnFolder, ANameThatIsNoneIsRefused)
{
    for (const std::string own : {"-own:", "-own:a/b", "-own:.", "-own:.."}) {
        TemporaryFolder work;
        makeTwoTopLevelEntries(work / "x.zip");

        const RunResult result = runArchiver({"x", own, "x.zip", "out/"}, work.path());

        EXPECT_EQ(result.exitCode, 7) << own;
        EXPECT_FALSE(pathExists(work / "out")) << own;
    }
}

}  // namespace

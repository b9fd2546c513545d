// Nothing is written outside the destination nor through a symbolic link; links that lead out are
// skipped with a warning; hard links stay inside; no device nodes, no set-user/group-ID bits; the
// destination's own permissions never change.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "archiver_test_support.h"

namespace {

using namespace archiver_test;

struct LinkCase {
    std::string label;
    std::vector<ArchiveItem> items;
    std::vector<std::string> expectedTree;
    int exitCode;
    std::vector<std::string> warnedAbout;  // names each expected on a stderr line
};

std::string caseName(const ::testing::TestParamInfo<LinkCase>& info)
{
    return info.param.label;
}

class ArchiverSymbolicLinks : public ::testing::TestWithParam<LinkCase> {};

TEST_P(ArchiverSymbolicLinks, ThoseLeadingOutAreSkipped)
{
    const LinkCase& c = GetParam();
    for (const char* format : {"zip", "7zip"}) {
        SCOPED_TRACE(format);
        TemporaryFolder work;
        writeArchive(work / "links", format, "", c.items);
        const RunResult result = runArchiver({"x", "-ibck", "-or", "-er", "links", "out/"}, work.path());
        EXPECT_EQ(result.exitCode, c.exitCode) << result.standardError;
        EXPECT_EQ(listTree(work / "out"), c.expectedTree);
        for (const auto& name : c.warnedAbout)
            EXPECT_NE(result.standardError.find(name), std::string::npos) << name << " in " << result.standardError;
        EXPECT_EQ(std::count(result.standardError.begin(), result.standardError.end(), '\n'),
                  static_cast<long>(c.warnedAbout.size()))
            << result.standardError;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ArchiverSymbolicLinks,
    ::testing::Values(
        LinkCase{"Inside",
                 {file("f.txt", "f"), folder("d"), file("d/g.txt", "g"), symbolicLink("d/same", "g.txt"),
                  symbolicLink("down", "d/g.txt"), symbolicLink("here", ".")},
                 {"d/", "d/g.txt", "d/same -> g.txt", "down -> d/g.txt", "f.txt", "here -> ."},
                 0,
                 {}},
        // ".." out of real folders that stay so: a later archive cannot turn d into a
        // link (merging keeps folders, -or renames).
        LinkCase{"UpAndBackInside",
                 {file("f.txt", "f"), folder("d"), symbolicLink("d/up", "../f.txt")},
                 {"d/", "d/up -> ../f.txt", "f.txt"},
                 0,
                 {}},
        LinkCase{"ProgramBesideItsLibrary",
                 {folder("bin"), folder("share/tool"), file("share/tool/tool.py", "t"),
                  symbolicLink("bin/tool", "../share/tool/tool.py"),
                  symbolicLink("bin/deep", "../share/../share/tool/./tool.py")},
                 {"bin/", "bin/deep -> ../share/../share/tool/./tool.py", "bin/tool -> ../share/tool/tool.py", "share/",
                  "share/tool/", "share/tool/tool.py"},
                 0,
                 {}},
        // Through a folder that is not there: it could be a link by the time the link is followed.
        LinkCase{"UpThroughAMissingFolder",
                 {folder("d"), symbolicLink("d/up", "../gone/../f.txt"), file("f.txt", "f")},
                 {"d/", "f.txt"},
                 1,
                 {"d/up"}},
        LinkCase{"Absolute", {file("f.txt", "f"), symbolicLink("abs", "/etc/passwd")}, {"f.txt"}, 1, {"abs"}},
        LinkCase{"Climbing",
                 {folder("d"), symbolicLink("d/out", "../../outside"), file("f.txt", "f")},
                 {"d/", "f.txt"},
                 1,
                 {"d/out"}},
        // x/up leads to the top of the destination; another link is never followed
        // through a "..", so x/up2 is refused all the same.
        LinkCase{"ThroughAnotherLink",
                 {folder("x"), symbolicLink("x/in", "."), symbolicLink("x/up", ".."), symbolicLink("x/up2", "in/up"),
                  file("f.txt", "f")},
                 {"f.txt", "x/", "x/in -> .", "x/up -> .."},
                 1,
                 {"x/up2"}},
        LinkCase{"ThroughALinkThatComesLater",
                 {folder("x"), symbolicLink("x/up2", "in/up"), symbolicLink("x/in", "."), symbolicLink("x/up", ".."),
                  file("f.txt", "f")},
                 {"f.txt", "x/", "x/in -> .", "x/up -> .."},
                 1,
                 {"x/up2"}},
        // ".." out of a link of the archive is ".." out of wherever that link leads.
        LinkCase{"ClimbingOutOfALink",
                 {folder("x"), symbolicLink("in", "x"), symbolicLink("via", "in/../f.txt"), file("f.txt", "f")},
                 {"f.txt", "in -> x", "x/"},
                 1,
                 {"\"via\""}},
        LinkCase{"ThroughAnAbsoluteLink",
                 {symbolicLink("root", "/"), symbolicLink("etc", "root/etc"), file("f.txt", "f")},
                 {"f.txt"},
                 1,
                 {"\"root\"", "\"etc\""}}),
    caseName);

// L0 → ".", and each further link names the one before twice (L1 → L0/L0, …): following them all
// doubles with each link. Like the system, the check follows at most 40 links for one target, so
// the run ends and the archive's other files come out.
TEST(ArchiverSafety, LinksThatDoubleAtEachStepAreRefusedInTime)
{
    TemporaryFolder work;
    std::vector<ArchiveItem> items{symbolicLink("L0", ".")};
    for (int n = 1; n <= 40; ++n)
        items.push_back(
            symbolicLink("L" + std::to_string(n), "L" + std::to_string(n - 1) + "/L" + std::to_string(n - 1)));
    items.push_back(file("after.txt", "after"));
    writeArchive(work / "links.zip", "zip", "", items);

    constexpr int seconds = 60;  // a guard against the doubling, not a measure of speed
    const pid_t pid = startArchiver(
        {"x", "-ibck", "-or", "-er", (work / "links.zip").string(), (work / "out").string() + "/"}, work / "stderr");
    ASSERT_GT(pid, 0);
    RunResult result;
    ASSERT_NO_THROW(result = waitForArchiver(pid, work / "stderr", seconds))
        << "still running after " << seconds << " s";

    EXPECT_EQ(result.exitCode, 1) << result.standardError;
    EXPECT_EQ(readFile(work / "out" / "after.txt"), "after");
    // L4 takes 30 links to follow, L5 62: the first ones are kept, the rest skipped with a warning.
    EXPECT_TRUE(fs::is_symlink(work / "out" / "L4"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(work / "out" / "L5")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(work / "out" / "L40")));
    EXPECT_NE(result.standardError.find("\"L40\""), std::string::npos) << result.standardError;
}

TEST(ArchiverSafety, NothingIsWrittenThroughALinkInTheDestination)
{
    TemporaryFolder work;
    fs::create_directories(work / "dest");
    fs::create_directories(work / "outside");
    fs::create_directory_symlink(work / "outside", work / "dest/trap");
    writeArchive(work / "a.zip", "zip", "",
                 {file("trap/evil.txt", "evil"), symbolicLink("via", "trap/x"), file("fine.txt", "fine")});
    const RunResult result = runArchiver({"x", "-or", "a.zip", "dest/"}, work.path());
    EXPECT_EQ(result.exitCode, 9) << result.standardError;
    EXPECT_TRUE(fs::is_empty(work / "outside"));
    EXPECT_EQ(readFile(work / "dest/fine.txt"), "fine");
    EXPECT_FALSE(fs::exists(fs::symlink_status(work / "dest/via"))) << "a link through the outside link";
    EXPECT_NE(result.standardError.find("trap/evil.txt"), std::string::npos) << result.standardError;
}

TEST(ArchiverSafety, HardLinksStayInsideAndShareTheirData)
{
    TemporaryFolder work;
    ArchiveItem link;
    link.name = "b/second.txt";
    link.kind = Kind::HardLink;
    link.linkTarget = "a/first.txt";
    link.links = 2;
    ArchiveItem original = file("a/first.txt", "shared");
    original.links = 2;
    writeArchive(work / "links.iso", "iso9660", "", {folder("a"), original, folder("b"), link});
    const RunResult result = runArchiver({"x", "links.iso", "out/"}, work.path());
    ASSERT_EQ(result.exitCode, 0) << result.standardError;
    EXPECT_EQ(readFile(work / "out/a/first.txt"), "shared");
    EXPECT_EQ(readFile(work / "out/b/second.txt"), "shared");
    struct stat first {
    }, second{};
    ASSERT_EQ(::stat((work / "out/a/first.txt").c_str(), &first), 0);
    ASSERT_EQ(::stat((work / "out/b/second.txt").c_str(), &second), 0);
    EXPECT_EQ(first.st_ino, second.st_ino);
}

TEST(ArchiverSafety, DevicesAreSkippedAndSetIdBitsDropped)
{
    TemporaryFolder work;
    writeHandZip(work / "special.zip", {unixFile("null", "", 0020644), unixFile("suid", "s", 0104755),
                                        unixFile("sgid", "g", 0102755), unixFile("plain", "p", 0100640)});
    const RunResult result = runArchiver({"x", "special.zip", "out/"}, work.path());
    EXPECT_EQ(result.exitCode, 1) << result.standardError;
    EXPECT_NE(result.standardError.find("\"null\""), std::string::npos) << result.standardError;
    EXPECT_EQ(listTree(work / "out"), (std::vector<std::string>{"plain", "sgid", "suid"}));
    EXPECT_EQ(permissionsOf(work / "out/suid"), 0755u);
    EXPECT_EQ(permissionsOf(work / "out/sgid"), 0755u);
    EXPECT_EQ(permissionsOf(work / "out/plain"), 0640u);
}

TEST(ArchiverSafety, DestinationPermissionsAreLeftAsTheyWere)
{
    TemporaryFolder work;
    fs::create_directory(work / "dest");
    ::chmod((work / "dest").c_str(), 0750);
    writeArchive(work / "a.zip", "zip", "", {folder(".", 0777), file("f.txt", "f", 0644)});
    const RunResult result = runArchiver({"x", "a.zip", "dest/"}, work.path());
    ASSERT_EQ(result.exitCode, 0) << result.standardError;
    EXPECT_EQ(permissionsOf(work / "dest"), 0750u);
    EXPECT_EQ(readFile(work / "dest/f.txt"), "f");
}

}  // namespace

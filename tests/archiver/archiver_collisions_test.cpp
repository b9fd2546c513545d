// -or: a file whose name is taken (by a file or a folder, in the destination or earlier in the same
// run) gets stem(N).ext; folders are merged, never renamed. Without -or a file is replaced.

#include <gtest/gtest.h>

#include "archiver_test_support.h"

namespace {

using namespace archiver_test;

// One table row: existing files get "old NAME" as contents and archive entries get "new INDEX", so
// the check can tell originals from extracted copies.
struct RenameCase {
    std::string label;
    std::vector<std::string> existingFiles;  // in the destination before the run
    std::vector<std::string> existingFolders;
    std::vector<std::string> entries;       // file entries of the archive, in order
    // Sorted by byte, with folders ending in '/'; this is why "a.tar(1).gz" comes before
    // "a.tar.gz", since '(' sorts below '.'.
    std::vector<std::string> expectedTree;  // the destination afterwards
};

// gtest uses the label as the test's name, so each label must contain only letters, digits and
// underscores.
std::string caseName(const ::testing::TestParamInfo<RenameCase>& info)
{
    return info.param.label;
}

class ArchiverRenameOnCollision : public ::testing::TestWithParam<RenameCase> {};

TEST_P(ArchiverRenameOnCollision, GivesTheFirstFreeNumberedName)
{
    const RenameCase& c = GetParam();
    TemporaryFolder work;
    const fs::path destination = work / "dest";
    fs::create_directory(destination);
    // Folders are made before files so a file such as "docs/a.txt" has its parent.
    for (const auto& name : c.existingFolders)
        fs::create_directories(destination / name);
    for (const auto& name : c.existingFiles)
        writeFile(destination / name, "old " + name);
    std::vector<ArchiveItem> items;
    for (std::size_t i = 0; i < c.entries.size(); ++i)
        items.push_back(file(c.entries[i], "new " + std::to_string(i)));
    writeArchive(work / "a.zip", "zip", "", items);

    // Run from work, so the archive and "dest/" are relative paths, and the trailing slash marks
    // dest as a folder.
    const RunResult result = runArchiver({"x", "-ibck", "-or", "-er", "a.zip", "dest/"}, work.path());
    ASSERT_EQ(result.exitCode, 0) << result.standardError;
    EXPECT_EQ(listTree(destination), c.expectedTree);
    // However many numbered names were handed out, no pre-existing file may be overwritten.
    for (const auto& name : c.existingFiles)
        EXPECT_EQ(readFile(destination / name), "old " + name) << name;
}

// The number goes before the last extension ("a.tar.gz" becomes "a.tar(1).gz"); a leading-dot name
// has an empty stem ("(1).bashrc"); with x(1) and x(3) taken, the first free number is 2, not 4.
INSTANTIATE_TEST_SUITE_P(
    Table, ArchiverRenameOnCollision,
    ::testing::Values(RenameCase{"DoubleExtension", {"a.tar.gz"}, {}, {"a.tar.gz"}, {"a.tar(1).gz", "a.tar.gz"}},
                      RenameCase{"NoExtension", {"README"}, {}, {"README"}, {"README", "README(1)"}},
                      RenameCase{"HiddenFile", {".bashrc"}, {}, {".bashrc"}, {"(1).bashrc", ".bashrc"}},
                      RenameCase{"FirstFreeNumber",
                                 {"x.txt", "x(1).txt", "x(3).txt"},
                                 {},
                                 {"x.txt"},
                                 {"x(1).txt", "x(2).txt", "x(3).txt", "x.txt"}},
                      RenameCase{
                          "TakenByAFolder", {}, {"report.doc"}, {"report.doc"}, {"report(1).doc", "report.doc/"}},
                      RenameCase{"TakenEarlierInTheSameRun",
                                 {},
                                 {},
                                 {"same.txt", "same.txt", "same.txt"},
                                 {"same(1).txt", "same(2).txt", "same.txt"}},
                      RenameCase{"InsideAMergedFolder",
                                 {"docs/a.txt"},
                                 {"docs"},
                                 {"docs/a.txt", "docs/b.txt"},
                                 {"docs/", "docs/a(1).txt", "docs/a.txt", "docs/b.txt"}},
                      RenameCase{"FoldersAreMergedNotRenamed",
                                 {"keep/old.txt"},
                                 {"keep/sub"},
                                 {"keep/sub/new.txt"},
                                 {"keep/", "keep/old.txt", "keep/sub/", "keep/sub/new.txt"}}),
    caseName);

// Numbers follow archive order: with a.txt already present, the first entry gets (1) and the
// second (2), each with its own contents.
TEST(ArchiverRenameOnCollision, RenamedEntriesKeepTheirOwnBytes)
{
    TemporaryFolder work;
    fs::create_directory(work / "dest");
    writeFile(work / "dest/a.txt", "old");
    writeArchive(work / "a.zip", "zip", "", {file("a.txt", "first"), file("a.txt", "second")});
    const RunResult result = runArchiver({"x", "-or", "a.zip", "dest/"}, work.path());
    ASSERT_EQ(result.exitCode, 0) << result.standardError;
    EXPECT_EQ(readFile(work / "dest/a.txt"), "old");
    EXPECT_EQ(readFile(work / "dest/a(1).txt"), "first");
    EXPECT_EQ(readFile(work / "dest/a(2).txt"), "second");
}

// The archive holds an entry named like itself: with -or the entry becomes self(1).zip; without
// -or, writing it would replace the archive being read, so the run ends with 1, names the archive
// in its message and leaves the archive's bytes unchanged.
TEST(ArchiverRenameOnCollision, ArchiveInItsOwnDestinationIsNotReplaced)
{
    TemporaryFolder work;
    writeArchive(work / "self.zip", "zip", "", {file("self.zip", "not the archive"), file("other.txt", "other")});
    const std::string original = readFile(work / "self.zip");
    const RunResult renamed = runArchiver({"x", "-or", "self.zip", "./"}, work.path());
    EXPECT_EQ(renamed.exitCode, 0) << renamed.standardError;
    EXPECT_EQ(readFile(work / "self.zip"), original);
    EXPECT_EQ(readFile(work / "self(1).zip"), "not the archive");

    const RunResult replacing = runArchiver({"x", "self.zip", "./"}, work.path());
    EXPECT_EQ(replacing.exitCode, 1) << replacing.standardError;
    EXPECT_NE(replacing.standardError.find("archive being extracted"), std::string::npos) << replacing.standardError;
    EXPECT_EQ(readFile(work / "self.zip"), original);
}

// Without -or, a taken file name is overwritten, while other.txt shows that a merged folder keeps
// what the archive does not mention.
TEST(ArchiverReplaceWithoutRename, ExistingFileIsReplacedAndFoldersMerged)
{
    TemporaryFolder work;
    fs::create_directories(work / "dest/docs");
    writeFile(work / "dest/docs/a.txt", "old");
    writeFile(work / "dest/docs/other.txt", "untouched");
    writeArchive(work / "a.zip", "zip", "", {file("docs/a.txt", "new"), file("top.txt", "top")});
    const RunResult result = runArchiver({"x", "-ibck", "a.zip", "dest/"}, work.path());
    ASSERT_EQ(result.exitCode, 0) << result.standardError;
    EXPECT_EQ(listTree(work / "dest"), (std::vector<std::string>{"docs/", "docs/a.txt", "docs/other.txt", "top.txt"}));
    EXPECT_EQ(readFile(work / "dest/docs/a.txt"), "new");
    EXPECT_EQ(readFile(work / "dest/docs/other.txt"), "untouched");
}

// A file entry never replaces a folder: the run ends with 9, quotes the name, keeps the folder's
// contents, and still extracts the entries after it.
TEST(ArchiverReplaceWithoutRename, FolderIsNeverReplacedByAFile)
{
    TemporaryFolder work;
    fs::create_directories(work / "dest/name");
    writeFile(work / "dest/name/inside.txt", "kept");
    writeArchive(work / "a.zip", "zip", "", {file("name", "a file"), file("other.txt", "other")});
    const RunResult result = runArchiver({"x", "a.zip", "dest/"}, work.path());
    EXPECT_EQ(result.exitCode, 9) << result.standardError;
    EXPECT_NE(result.standardError.find("\"name\""), std::string::npos) << result.standardError;
    EXPECT_EQ(readFile(work / "dest/name/inside.txt"), "kept");
    EXPECT_EQ(readFile(work / "dest/other.txt"), "other");
}

// The reverse case with -or: a folder whose name a file holds is neither renamed nor made, so
// docs/a.txt is dropped with exit 9 while b.txt is still extracted.
TEST(ArchiverRenameOnCollision, FolderWhoseNameIsTakenByAFileIsNotRenamed)
{
    TemporaryFolder work;
    fs::create_directory(work / "dest");
    writeFile(work / "dest/docs", "a file called docs");
    writeArchive(work / "a.zip", "zip", "", {file("docs/a.txt", "inside"), file("b.txt", "beside")});
    const RunResult result = runArchiver({"x", "-or", "a.zip", "dest/"}, work.path());
    EXPECT_EQ(result.exitCode, 9) << result.standardError;
    EXPECT_EQ(readFile(work / "dest/docs"), "a file called docs");
    EXPECT_EQ(listTree(work / "dest"), (std::vector<std::string>{"b.txt", "docs"}));
}

}  // namespace

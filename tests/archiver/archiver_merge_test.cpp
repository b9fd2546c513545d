// Moving the staged extraction into place: what cannot be moved is never deleted. It stays in a
// visible folder of the destination, and the exit code says so.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archiver_test_support.h"

namespace {

using namespace archiver_test;

// The archiver with at most descriptorLimit open files: a merge into deep existing folders then
// runs out of descriptors part-way down.
RunResult runArchiverWithDescriptorLimit(int descriptorLimit, const std::vector<std::string>& arguments,
                                         const fs::path& workingFolder)
{
    std::vector<std::string> shellArguments = {
        "-c", "ulimit -n " + std::to_string(descriptorLimit) + "; exec \"$0\" \"$@\"", archiverPath()};
    shellArguments.insert(shellArguments.end(), arguments.begin(), arguments.end());
    return runProgram("/bin/sh", shellArguments, workingFolder);
}

TEST(ArchiverMerge, FilesThatCannotBeMovedIntoPlaceAreKeptAndReported)
{
    TemporaryFolder work;
    std::string deepFolder;
    for (int level = 0; level < 60; ++level)
        deepFolder += (level == 0 ? "d" : "/d") + std::to_string(level);
    fs::create_directories(work / ("dest/" + deepFolder));
    writeArchive(work / "a.zip", "zip", "", {file(deepFolder + "/deep.txt", "deep"), file("top.txt", "top")});

    // 40 descriptors: enough for the extraction (the zip workers start on both files at once, and an
    // UndefinedBehaviorSanitizer build checks a new object's type through a pipe), too few for the
    // merge 60 levels down.
    const RunResult result = runArchiverWithDescriptorLimit(40, {"x", "-or", "a.zip", "dest/"}, work.path());

    EXPECT_EQ(result.exitCode, 9) << result.standardError;
    EXPECT_NE(result.standardError.find("kept in"), std::string::npos) << result.standardError;
    EXPECT_EQ(readFile(work / "dest/top.txt"), "top");
    std::vector<std::string> kept;
    for (const auto& path : listTree(work / "dest"))
        if (path.find("deep.txt") != std::string::npos)
            kept.push_back(path);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].rfind("未能放入的文件-", 0), 0u) << kept[0];
    EXPECT_EQ(readFile(work / "dest" / kept[0]), "deep");
    for (const auto& path : listTree(work / "dest"))
        EXPECT_EQ(path.find(".autoextract-staging-"), std::string::npos) << path;
}

}  // namespace

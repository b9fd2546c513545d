// A run never fills the disk: it stops above a reserve of free space, removes what it staged and
// exits 5. Trees of any depth are removed with few descriptors, so a staging folder is never left
// behind by a run that stops.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>

#include "archiver/file_tree.h"
#include "archiver/interruption.h"
#include "archiver/problem_log.h"
#include "archiver/writer.h"
#include "archiver_test_support.h"
#include "common/archiver_contract.h"

namespace {

using namespace archiver_test;

constexpr std::uint64_t megabyte = 1 << 20;
const std::string reserveVariable = "AUTOEXTRACT_ARCHIVER_SPACE_RESERVE";

std::uint64_t availableBytes(const fs::path& folder)
{
    struct statvfs status {};
    if (::statvfs(folder.c_str(), &status) != 0)
        return 0;
    return static_cast<std::uint64_t>(status.f_bavail) * status.f_frsize;
}

// A reserve that leaves room for only `room` bytes in the file system of folder.
std::string reserveLeaving(const fs::path& folder, std::uint64_t room)
{
    const std::uint64_t available = availableBytes(folder);
    return std::to_string(available > room ? available - room : 0);
}

// Shell lines for a run with room for bytes above the reserve, where every file system says it
// has a fixed amount free (the full-disk shim): tests running beside this one free and take space
// all the time, which would move the room of a reserve taken from what the disk has free. Only for
// runs that stop on a size declared beforehand: the amount free never goes down with what the run
// writes.
std::string roomAboveReserve(std::uint64_t bytes)
{
    const std::uint64_t available = std::uint64_t{1} << 40;
    // A sanitizer's run-time is loaded after the shim; it is told not to mind.
    const char* asan = std::getenv("ASAN_OPTIONS");
    return "export LD_PRELOAD='" + std::string(AUTOEXTRACT_FULL_DISK_SHIM) + "' ASAN_OPTIONS='" +
           (asan ? std::string(asan) + ":" : std::string()) +
           "verify_asan_link_order=0' AUTOEXTRACT_TEST_AVAILABLE_BYTES=" + std::to_string(available) + " " +
           reserveVariable + "=" + std::to_string(available - bytes);
}

// The archiver run through /bin/sh with the given shell lines first (ulimit, variables).
RunResult runArchiverAfter(const std::string& shellLines, const std::vector<std::string>& arguments,
                           const fs::path& workingFolder)
{
    std::vector<std::string> shellArguments = {"-c", shellLines + "; exec \"$0\" \"$@\"", archiverPath()};
    shellArguments.insert(shellArguments.end(), arguments.begin(), arguments.end());
    return runProgram("/bin/sh", shellArguments, workingFolder);
}

bool hasStagingFolder(const fs::path& destination)
{
    std::error_code error;
    for (const auto& item : fs::directory_iterator(destination, error))
        if (item.path().filename().string().rfind(".autoextract-staging-", 0) == 0)
            return true;
    return false;
}

std::string deepPath(int levels, const std::string& leaf)
{
    std::string path;
    for (int level = 0; level < levels; ++level)
        path += "d/";
    return path + leaf;
}

// A failed test may leave a tree too deep for std::filesystem to remove.
void removeDeepTree(const fs::path& parent, const std::string& name)
{
    const int fd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        archiver::removeTreeAt(fd, name);
        ::close(fd);
    }
}

TEST(ArchiverFreeSpace, DeclaredSizesBeyondTheFreeSpaceStopTheRunBeforeWriting)
{
    TemporaryFolder work;
    fs::create_directory(work / "dest");
    writeFile(work / "dest/existing.txt", "kept");
    // 64 MB of zeros packs small; the room left is 4 MB.
    writeArchive(work / "a.zip", "zip", "",
                 {file("first.txt", "fits"), file("big.bin", std::string(64 * megabyte, '\0')), file("z.txt", "z")});
    const RunResult result =
        runArchiverAfter(roomAboveReserve(4 * megabyte), {"x", "-ibck", "-or", "-er", "a.zip", "dest/"}, work.path());

    EXPECT_EQ(result.exitCode, 5) << result.standardError;
    EXPECT_NE(result.standardError.find("\"big.bin\": not enough free space"), std::string::npos)
        << result.standardError;
    EXPECT_NE(result.standardError.find("removed"), std::string::npos) << result.standardError;
    EXPECT_EQ(listTree(work / "dest"), std::vector<std::string>{"existing.txt"}) << "what was staged is removed";
}

TEST(ArchiverFreeSpace, ARunThatFitsAboveTheReserveExtracts)
{
    TemporaryFolder work;
    writeArchive(work / "a.zip", "zip", "", {file("first.txt", "fits"), file("big.bin", std::string(megabyte, 'b'))});
    const RunResult result =
        runArchiverAfter(roomAboveReserve(512 * megabyte), {"x", "-ibck", "-or", "-er", "a.zip", "dest/"}, work.path());

    ASSERT_EQ(result.exitCode, 0) << result.standardError;
    EXPECT_EQ(listTree(work / "dest"), (std::vector<std::string>{"big.bin", "first.txt"}));
    EXPECT_EQ(readFile(work / "dest/big.bin").size(), megabyte);
}

// An entry whose size is not declared (or declared too small) is stopped while it is written.
TEST(ArchiverFreeSpaceDeathTest, WritingStopsAtTheReserveWhenTheSizeIsNotDeclared)
{
    TemporaryFolder work;
    fs::create_directory(work / "dest");
    const fs::path destination = work / "dest";
    const std::string stagingName = ".autoextract-staging-1";
    EXPECT_EXIT(
        {
            const int destinationFd = ::open(destination.c_str(), O_RDONLY | O_DIRECTORY);
            ::mkdirat(destinationFd, stagingName.c_str(), 0700);
            archiver::setStagingFolderToRemove(destinationFd, stagingName);
            archiver::WriterSettings settings;
            settings.spaceReserves.bytes = std::stoull(reserveLeaving(destination, 2 * megabyte));
            archiver::ProblemLog log("archiver");
            archiver::Writer writer(destinationFd, stagingName, settings, log);
            archiver::Entry entry;
            entry.rawName = "stream.bin";
            entry.size = -1;
            std::unique_ptr<archiver::EntryData> data = writer.begin(entry);
            const std::string chunk(megabyte, 'x');
            for (int written = 0; data && written < 512; ++written)
                data->write(chunk.data(), chunk.size());
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(5), "\"stream.bin\": not enough free space");
    EXPECT_TRUE(listTree(destination).empty());
}

std::optional<std::uint64_t> availableEntries(const fs::path& folder)
{
    struct statvfs status {};
    if (::statvfs(folder.c_str(), &status) != 0 || status.f_files == 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(status.f_favail);
}

const std::string entryReserveVariable = "AUTOEXTRACT_ARCHIVER_ENTRY_RESERVE";

std::vector<ArchiveItem> manySmallFiles(int count, const std::string& folder = "")
{
    std::vector<ArchiveItem> items;
    for (int i = 0; i < count; ++i)
        items.push_back(file(folder + "f" + std::to_string(i), "x"));
    return items;
}

// Each file takes at least a block and an inode however few bytes it holds, and each folder too.
struct RoomCase {
    const char* name;
    std::vector<ArchiveItem> items;
    std::uint64_t roomBytes;                   // above the byte reserve
    std::optional<std::uint64_t> roomEntries;  // above the inode reserve; nothing: the default
    const char* said;
};

void PrintTo(const RoomCase& room, std::ostream* out)
{
    *out << room.name;
}

class ArchiverRoomForEntries : public ::testing::TestWithParam<RoomCase> {};

TEST_P(ArchiverRoomForEntries, StopsBeforeTheReserveAndKeepsNothing)
{
    const RoomCase& room = GetParam();
    TemporaryFolder work;
    fs::create_directory(work / "dest");
    writeFile(work / "dest/existing.txt", "kept");
    writeArchive(work / "a.zip", "zip", "", room.items);
    std::string setUp = "export " + reserveVariable + "=" + reserveLeaving(work.path(), room.roomBytes);
    if (room.roomEntries) {
        const std::optional<std::uint64_t> entries = availableEntries(work.path());
        if (!entries)
            GTEST_SKIP() << "this file system has no fixed number of inodes";
        const std::uint64_t reserve = *entries > *room.roomEntries ? *entries - *room.roomEntries : 0;
        setUp += "; export " + entryReserveVariable + "=" + std::to_string(reserve);
    }

    const RunResult result = runArchiverAfter(setUp, {"x", "-ibck", "-or", "-er", "a.zip", "dest/"}, work.path());

    EXPECT_EQ(result.exitCode, 5) << result.standardError;
    EXPECT_NE(result.standardError.find(room.said), std::string::npos) << result.standardError;
    EXPECT_EQ(common::lastFailureCause(result.standardError), common::FailureCause::diskFull) << result.standardError;
    EXPECT_EQ(listTree(work / "dest"), std::vector<std::string>{"existing.txt"}) << "what was staged is removed";
}

std::vector<ArchiveItem> deepFile(int levels)
{
    return {file(deepPath(levels, "leaf.txt"), "deep")};
}

// 3,000 one-byte files are 3 KB of data but 12 MB of blocks; 2,000 files or 700 nested folders
// with room for 500 inodes.
INSTANTIATE_TEST_SUITE_P(Cases, ArchiverRoomForEntries,
                         ::testing::Values(RoomCase{"OneByteFilesCountWholeBlocks", manySmallFiles(3000), 2 * megabyte,
                                                    std::nullopt, "not enough free space"},
                                           RoomCase{"EmptyFilesCountInodes", manySmallFiles(2000, "in/"),
                                                    512 * megabyte, 500, "may make no more files"},
                                           RoomCase{"NestedFoldersCountInodes", deepFile(700), 512 * megabyte, 500,
                                                    "may make no more files"}),
                         [](const ::testing::TestParamInfo<RoomCase>& info) { return std::string(info.param.name); });

TEST(ArchiverFreeSpace, ManySmallFilesWithRoomForTheirBlocksExtract)
{
    TemporaryFolder work;
    writeArchive(work / "a.zip", "zip", "", manySmallFiles(500, "in/"));
    std::string setUp = "export " + reserveVariable + "=" + reserveLeaving(work.path(), 64 * megabyte);
    if (const std::optional<std::uint64_t> entries = availableEntries(work.path()); entries && *entries > 10000)
        setUp += "; export " + entryReserveVariable + "=" + std::to_string(*entries - 10000);

    const RunResult result = runArchiverAfter(setUp, {"x", "-ibck", "-or", "-er", "a.zip", "dest/"}, work.path());

    ASSERT_EQ(result.exitCode, 0) << result.standardError;
    EXPECT_EQ(listTree(work / "dest/in").size(), 500u);
}

// The disk fills up behind the run's back (another program writes to it): whatever the run counted,
// the system's "no space" or "quota exceeded" on any file, folder, link or write ends it as a full
// disk, and nothing it staged is left.
struct FullDiskCase {
    const char* name;
    const char* format;  // of writeArchive
    std::vector<ArchiveItem> items;
    const char* variable;  // of the preloaded full-disk shim
    int afterWhat;
    int error;
};

void PrintTo(const FullDiskCase& full, std::ostream* out)
{
    *out << full.name;
}

class ArchiverFullDisk : public ::testing::TestWithParam<FullDiskCase> {};

TEST_P(ArchiverFullDisk, EndsTheRunAndRemovesWhatWasStaged)
{
    const FullDiskCase& full = GetParam();
    TemporaryFolder work;
    fs::create_directory(work / "dest");
    writeFile(work / "dest/existing.txt", "kept");
    const std::string archiveName = std::string("a.") + (full.format == std::string("iso9660") ? "iso" : "zip");
    writeArchive(work / archiveName, full.format, "", full.items);
    // A sanitizer's run-time is loaded after the shim; it may be told not to mind.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string setUp = "export LD_PRELOAD='" + std::string(AUTOEXTRACT_FULL_DISK_SHIM) + "' " + full.variable +
                              "=" + std::to_string(full.afterWhat) +
                              " AUTOEXTRACT_TEST_FULL_ERRNO=" + std::to_string(full.error) + " ASAN_OPTIONS='" +
                              (asan ? std::string(asan) + ":" : std::string()) + "verify_asan_link_order=0'";

    const RunResult result = runArchiverAfter(setUp, {"x", "-ibck", "-or", "-er", archiveName, "dest/"}, work.path());

    EXPECT_EQ(result.exitCode, 5) << result.standardError;
    EXPECT_NE(result.standardError.find("the disk is full"), std::string::npos) << result.standardError;
    EXPECT_EQ(common::lastFailureCause(result.standardError), common::FailureCause::diskFull) << result.standardError;
    EXPECT_FALSE(hasStagingFolder(work / "dest"));
    EXPECT_EQ(listTree(work / "dest"), std::vector<std::string>{"existing.txt"});
}

std::vector<ArchiveItem> filesOfText(int count)
{
    std::vector<ArchiveItem> items;
    for (int i = 0; i < count; ++i)
        items.push_back(file("t/f" + std::to_string(i) + ".txt", std::string(20000, static_cast<char>('a' + i % 26))));
    return items;
}

std::vector<ArchiveItem> filesInFolders(int count)
{
    std::vector<ArchiveItem> items;
    for (int i = 0; i < count; ++i)
        items.push_back(file("d" + std::to_string(i) + "/f.txt", "x"));
    return items;
}

std::vector<ArchiveItem> linksAfterFiles(int count)
{
    std::vector<ArchiveItem> items = {file("target.txt", "t")};
    for (int i = 0; i < count; ++i)
        items.push_back(symbolicLink("l" + std::to_string(i), "target.txt"));
    return items;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ArchiverFullDisk,
    ::testing::Values(
        FullDiskCase{"CreatingAFile", "zip", manySmallFiles(100), "AUTOEXTRACT_TEST_FULL_AFTER_CREATES", 40, ENOSPC},
        FullDiskCase{"MakingAFolder", "zip", filesInFolders(100), "AUTOEXTRACT_TEST_FULL_AFTER_CREATES", 41, ENOSPC},
        FullDiskCase{"MakingALink", "zip", linksAfterFiles(20), "AUTOEXTRACT_TEST_FULL_AFTER_CREATES", 10, EDQUOT},
        FullDiskCase{"WritingData", "zip", filesOfText(60), "AUTOEXTRACT_TEST_FULL_AFTER_BYTES", 300000, ENOSPC},
        FullDiskCase{"WritingOverTheQuota", "zip", filesOfText(60), "AUTOEXTRACT_TEST_FULL_AFTER_BYTES", 300000,
                     EDQUOT},
        // A disc's files are copied from the image by the kernel, on the writing thread.
        FullDiskCase{"CopyingADiscsFiles", "iso9660", filesOfText(60), "AUTOEXTRACT_TEST_FULL_AFTER_BYTES", 300000,
                     ENOSPC}),
    [](const ::testing::TestParamInfo<FullDiskCase>& info) { return std::string(info.param.name); });

// 3,000 levels at 64 descriptors: a removal that held one per level ran out about 30 levels down.
TEST(ArchiverDeepTrees, ARunStoppedForSpaceRemovesADeepStagedTree)
{
    TemporaryFolder work;
    fs::create_directory(work / "dest");
    writeArchive(work / "deep.zip", "zip", "",
                 {file(deepPath(3000, "leaf.txt"), "deep"), file("big.bin", std::string(64 * megabyte, '\0'))});
    const RunResult result = runArchiverAfter("ulimit -n 64; " + roomAboveReserve(4 * megabyte),
                                              {"x", "-ibck", "-or", "-er", "deep.zip", "dest/"}, work.path());

    EXPECT_EQ(result.exitCode, 5) << result.standardError;
    EXPECT_FALSE(hasStagingFolder(work / "dest"));
    EXPECT_TRUE(fs::is_empty(work / "dest"));
    for (const auto& item : fs::directory_iterator(work / "dest"))
        removeDeepTree(work / "dest", item.path().filename().string());
}

TEST(ArchiverDeepTrees, AnInterruptedRunRemovesADeepStagedTree)
{
    TemporaryFolder work;
    fs::create_directory(work / "dest");
    std::vector<ArchiveItem> items = {file(deepPath(3000, "leaf.txt"), "deep")};
    // Many small files after it: the run lasts long enough to be interrupted.
    for (int i = 0; i < 30000; ++i)
        items.push_back(file("many/file" + std::to_string(i) + ".txt", "some data"));
    writeArchive(work / "deep.zip", "zip", "zip:compression=store", items);

    // The shell sets both limits (the archiver would take up a soft limit to the hard one) and
    // becomes the archiver, which the stop request then reaches.
    const pid_t pid = startProgram("/bin/sh",
                                   {"-c", "ulimit -n 64; exec \"$0\" \"$@\"", archiverPath(), "x", "-ibck", "-or",
                                    "-er", (work / "deep.zip").string(), (work / "dest").string() + "/"},
                                   work / "stderr");
    ASSERT_GT(pid, 0);
    const bool staging = waitUntilStaging(work / "dest", "many/file10.txt");
    ASSERT_TRUE(staging) << "the extraction never started";
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    const RunResult result = waitForArchiver(pid, work / "stderr");

    EXPECT_EQ(result.exitCode, 255) << result.standardError;
    EXPECT_FALSE(hasStagingFolder(work / "dest"));
    EXPECT_TRUE(fs::is_empty(work / "dest"));
    for (const auto& item : fs::directory_iterator(work / "dest"))
        removeDeepTree(work / "dest", item.path().filename().string());
}

// Removes name in parent with at most 32 descriptors open; exits 0 when it is gone.
[[noreturn]] void removeWithFewDescriptors(const fs::path& parent, const std::string& name)
{
    const rlimit limit{32, 32};
    ::setrlimit(RLIMIT_NOFILE, &limit);
    const int parentFd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY);
    const bool removed = archiver::removeTreeAt(parentFd, name);
    std::_Exit(removed && ::faccessat(parentFd, name.c_str(), F_OK, AT_SYMLINK_NOFOLLOW) != 0 ? 0 : 1);
}

TEST(ArchiverDeepTreesDeathTest, RemovalNeedsFewDescriptorsAtAnyDepth)
{
    TemporaryFolder work;
    // 3,000 levels, with a file and a link at each of the deepest ones and a second branch.
    {
        int fd = ::open(work.path().c_str(), O_RDONLY | O_DIRECTORY);
        ASSERT_GE(fd, 0);
        for (int level = 0; level < 3000; ++level) {
            const std::string name = level == 0 ? "top" : "d";
            ASSERT_EQ(::mkdirat(fd, name.c_str(), 0700), 0);
            if (level > 2990) {
                ::close(::openat(fd, "file", O_WRONLY | O_CREAT, 0600));
                ::symlinkat(".", fd, "link");
                ::mkdirat(fd, "side", 0500);  // emptied and removed although read-only
            }
            const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
            ::close(fd);
            fd = next;
            ASSERT_GE(fd, 0);
        }
        ::close(fd);
    }
    EXPECT_EXIT(removeWithFewDescriptors(work.path(), "top"), ::testing::ExitedWithCode(0), "");
    EXPECT_FALSE(fs::exists(fs::symlink_status(work / "top")));
    removeDeepTree(work.path(), "top");
}

}  // namespace

/*
 * Helpers that run the archiver under a chosen decoding-thread count and limited disk room, then
 * check what it left. runOnThreads prepares the destination with existing.txt, sets the thread
 * variable through a DecodingThreads object, builds the extraction arguments and hands them to
 * runWithLimitedRoom, which either runs the archiver directly or through /bin/sh with the
 * full-disk shim preloaded. The expect functions then compare exit codes, failure causes and
 * destination trees, using describeTree as a fingerprint of one run to hold against another's.
 */
#include "parallel_run_support.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <sstream>

namespace archiver_test {

namespace {

const char* const threadsVariable = "AUTOEXTRACT_ARCHIVER_THREADS";
}  // namespace

// Overwrites any value already set; it stays in this process's environment until the destructor
// runs.
DecodingThreads::DecodingThreads(unsigned threads)
{
    ::setenv(threadsVariable, std::to_string(threads).c_str(), 1);
}

// Removes the variable rather than restoring an earlier value.
DecodingThreads::~DecodingThreads()
{
    ::unsetenv(threadsVariable);
}

bool hasStagingFolder(const fs::path& destination)
{
    // The error_code form makes a missing or unreadable destination count as having no staging
    // folder instead of throwing.
    std::error_code error;
    for (const auto& item : fs::directory_iterator(destination, error))
        if (item.path().filename().string().rfind(".autoextract-staging-", 0) == 0)
            return true;
    return false;
}

std::string describeTree(const fs::path& root)
{
    std::ostringstream out;
    for (const std::string& path : listTree(root)) {
        if (path == "existing.txt")
            continue;  // written at a time of its own for each run
        struct stat status {};
        // Symbolic links are listed as "name -> target", so only the part before the arrow is a
        // path; without an arrow find gives npos and the whole string is kept.
        const std::string name = path.substr(0, path.find(" -> "));
        // lstat describes a link itself, not what it points to.
        if (::lstat((root / name).c_str(), &status) != 0) {
            out << path << " (gone)\n";
            continue;
        }
        // The mask 07777 keeps the setuid, setgid and sticky bits along with the permissions.
        out << path << " " << std::oct << (status.st_mode & 07777) << std::dec;
        if (S_ISREG(status.st_mode))
            out << " " << status.st_mtime << " " << std::hash<std::string>{}(readFile(root / name));
        out << "\n";
    }
    return out.str();
}

RunResult runWithLimitedRoom(const std::vector<std::string>& arguments, const fs::path& work,
                             const fs::path& /*destination*/, long fullAfterBytes, long roomAboveReserve)
{
    // With neither limit set, the run needs no shell and no shim.
    if (fullAfterBytes < 0 && roomAboveReserve < 0)
        return runArchiver(arguments, work);
    // A sanitizer's run-time is loaded after the shim; it may be told not to mind.
    const char* asan = std::getenv("ASAN_OPTIONS");
    // Any existing ASAN_OPTIONS are kept, with the extra option joined after a colon.
    std::string setUp = "export LD_PRELOAD='" + std::string(AUTOEXTRACT_FULL_DISK_SHIM) + "' ASAN_OPTIONS='" +
                        (asan ? std::string(asan) + ":" : std::string()) + "verify_asan_link_order=0'";
    // When both limits are given, only the byte limit is applied.
    if (fullAfterBytes >= 0) {
        setUp += " AUTOEXTRACT_TEST_FULL_AFTER_BYTES=" + std::to_string(fullAfterBytes);
    } else {
        // The file system says it has a fixed amount free (the shim): tests running beside this one
        // free and take space all the time, which would move the room above the reserve.
        const std::uint64_t available = std::uint64_t{1} << 40;
        // With 2^40 (1099511627776) bytes reported free and roomAboveReserve 4096, the reserve is
        // 1099511623680, leaving exactly 4096 bytes above it.
        setUp += " AUTOEXTRACT_TEST_AVAILABLE_BYTES=" + std::to_string(available) +
                 " AUTOEXTRACT_ARCHIVER_SPACE_RESERVE=" +
                 std::to_string(available - static_cast<std::uint64_t>(roomAboveReserve));
    }
    // In the sh -c script $0 is the archiver's path and "$@" its arguments; exec replaces the
    // shell, so the exit code and signals are the archiver's own.
    std::vector<std::string> shellArguments = {"-c", setUp + "; exec \"$0\" \"$@\"", archiverPath()};
    shellArguments.insert(shellArguments.end(), arguments.begin(), arguments.end());
    return runProgram("/bin/sh", shellArguments, work);
}

RunResult runOnThreads(const std::vector<std::string>& switches, const fs::path& archive, const fs::path& work,
                       const fs::path& destination, unsigned threads, long fullAfterBytes, long roomAboveReserve)
{
    fs::create_directory(destination);
    writeFile(destination / "existing.txt", "kept");
    // Kept alive until the function returns, so the thread count covers the whole run.
    const DecodingThreads decoding(threads);
    std::vector<std::string> arguments = {"x", "-ibck"};
    arguments.insert(arguments.end(), switches.begin(), switches.end());
    arguments.push_back(archive.string());
    arguments.push_back(destination.string() + "/");
    return runWithLimitedRoom(arguments, work, destination, fullAfterBytes, roomAboveReserve);
}

void expectRunEnded(const RunResult& result, const fs::path& destination, int exitCode,
                    std::optional<common::FailureCause> cause, std::vector<std::string> tree)
{
    EXPECT_EQ(result.exitCode, exitCode) << result.standardError;
    EXPECT_EQ(common::lastFailureCause(result.standardError), cause) << result.standardError;
    EXPECT_FALSE(hasStagingFolder(destination));
    // existing.txt is always expected to survive, and the expected list is sorted, so callers may
    // give it in any order.
    tree.push_back("existing.txt");
    std::sort(tree.begin(), tree.end());
    EXPECT_EQ(listTree(destination), tree) << result.standardError;
}

void expectAsTheReadingThreadAlone(const RunResult& threaded, const fs::path& destination, const RunResult& alone,
                                   const fs::path& reference, bool sameMessages)
{
    EXPECT_EQ(alone.exitCode, threaded.exitCode) << alone.standardError;
    EXPECT_EQ(describeTree(destination), describeTree(reference));
    if (sameMessages) {
        EXPECT_EQ(threaded.standardError, alone.standardError);
    }
}

void expectAStoppedRunLeavesNothing(const std::vector<std::string>& switches, const fs::path& archive,
                                    const fs::path& work, unsigned threads)
{
    fs::create_directory(work / "dest");
    writeFile(work / "dest/existing.txt", "kept");
    const DecodingThreads decoding(threads);
    std::vector<std::string> arguments = {"x", "-ibck"};
    arguments.insert(arguments.end(), switches.begin(), switches.end());
    arguments.insert(arguments.end(), {archive.string(), (work / "dest").string() + "/"});
    const pid_t pid = startArchiver(arguments, work / "err");
    ASSERT_GT(pid, 0);
    // Waits for many/file10.txt to appear while staged, so the signal lands mid-extraction.
    const bool staging = waitUntilStaging(work / "dest", "many/file10.txt");
    ASSERT_TRUE(staging) << "the extraction never started";
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    const RunResult result = waitForArchiver(pid, work / "err");

    EXPECT_EQ(result.exitCode, 255) << result.standardError;
    EXPECT_NE(result.standardError.find("interrupted"), std::string::npos) << result.standardError;
    // Nothing from the stopped run may remain, neither files nor the staging folder.
    EXPECT_EQ(listTree(work / "dest"), std::vector<std::string>{"existing.txt"});
}

}  // namespace archiver_test

#include "parallel_run_support.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cstdlib>
#include <functional>
#include <sstream>

namespace archiver_test {

namespace {

const char* const threadsVariable = "AUTOEXTRACT_ARCHIVER_THREADS";

std::uint64_t availableBytes(const fs::path& folder)
{
    struct statvfs status {};
    if (::statvfs(folder.c_str(), &status) != 0)
        return 0;
    return static_cast<std::uint64_t>(status.f_bavail) * status.f_frsize;
}

}  // namespace

DecodingThreads::DecodingThreads(unsigned threads)
{
    ::setenv(threadsVariable, std::to_string(threads).c_str(), 1);
}

DecodingThreads::~DecodingThreads()
{
    ::unsetenv(threadsVariable);
}

bool hasStagingFolder(const fs::path& destination)
{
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
        const std::string name = path.substr(0, path.find(" -> "));
        if (::lstat((root / name).c_str(), &status) != 0) {
            out << path << " (gone)\n";
            continue;
        }
        out << path << " " << std::oct << (status.st_mode & 07777) << std::dec;
        if (S_ISREG(status.st_mode))
            out << " " << status.st_mtime << " " << std::hash<std::string>{}(readFile(root / name));
        out << "\n";
    }
    return out.str();
}

RunResult runWithLimitedRoom(const std::vector<std::string>& arguments, const fs::path& work,
                             const fs::path& destination, long fullAfterBytes, long roomAboveReserve)
{
    if (fullAfterBytes < 0 && roomAboveReserve < 0)
        return runArchiver(arguments, work);
    std::string setUp;
    if (fullAfterBytes >= 0) {
        // A sanitizer's run-time is loaded after the shim; it may be told not to mind.
        const char* asan = std::getenv("ASAN_OPTIONS");
        setUp = "export LD_PRELOAD='" + std::string(AUTOEXTRACT_FULL_DISK_SHIM) +
                "' AUTOEXTRACT_TEST_FULL_AFTER_BYTES=" + std::to_string(fullAfterBytes) + " ASAN_OPTIONS='" +
                (asan ? std::string(asan) + ":" : std::string()) + "verify_asan_link_order=0'";
    } else {
        const std::uint64_t available = availableBytes(destination);
        const auto room = static_cast<std::uint64_t>(roomAboveReserve);
        setUp = "export AUTOEXTRACT_ARCHIVER_SPACE_RESERVE=" + std::to_string(available > room ? available - room : 0);
    }
    std::vector<std::string> shellArguments = {"-c", setUp + "; exec \"$0\" \"$@\"", archiverPath()};
    shellArguments.insert(shellArguments.end(), arguments.begin(), arguments.end());
    return runProgram("/bin/sh", shellArguments, work);
}

}  // namespace archiver_test

#include "extract/write_activity.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>

namespace {

std::chrono::nanoseconds sinceEpoch(const timespec& time)
{
    return std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec);
}

bool changedRecently(const timespec& stamp, const timespec& now, std::chrono::nanoseconds settleTime)
{
    const auto distance = sinceEpoch(now) - sinceEpoch(stamp);
    // A stamp ahead of the clock (clock set back, another machine's clock) counts as recent only
    // within the same window, so a file with a bogus future time is not held back forever.
    return distance < settleTime && distance > -settleTime;
}

bool isDigits(const char* text)
{
    if (*text == '\0')
        return false;
    for (; *text != '\0'; ++text)
        if (*text < '0' || *text > '9')
            return false;
    return true;
}

// The access mode of one open descriptor, from the "flags:" line of /proc/<pid>/fdinfo/<fd>.
bool descriptorWrites(const std::string& fdinfoPath)
{
    std::ifstream info(fdinfoPath);
    std::string key;
    while (info >> key) {
        if (key == "flags:") {
            std::string octal;
            info >> octal;
            const long flags = std::strtol(octal.c_str(), nullptr, 8);
            return (flags & O_ACCMODE) != O_RDONLY;
        }
        std::string rest;
        std::getline(info, rest);
    }
    return false;
}

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

bool processWritesTo(const std::string& pid, const std::string& target)
{
    const std::string fdFolder = "/proc/" + pid + "/fd";
    DirHandle fds(opendir(fdFolder.c_str()));
    if (!fds)
        return false;  // gone, or another user's process
    char link[PATH_MAX];
    while (dirent* entry = readdir(fds.get())) {
        if (!isDigits(entry->d_name))
            continue;
        const std::string fdPath = fdFolder + "/" + entry->d_name;
        const ssize_t length = readlink(fdPath.c_str(), link, sizeof link);
        if (length <= 0 || static_cast<size_t>(length) != target.size() ||
            std::memcmp(link, target.data(), target.size()) != 0)
            continue;
        if (descriptorWrites("/proc/" + pid + "/fdinfo/" + entry->d_name))
            return true;
    }
    return false;
}

}  // namespace

bool fileIsOpenForWriting(const std::string& path)
{
    // /proc shows each descriptor's target as a canonical path, so compare against that.
    std::unique_ptr<char, decltype(&std::free)> canonical(realpath(path.c_str(), nullptr), &std::free);
    if (!canonical)
        return false;
    const std::string target = canonical.get();

    DirHandle processes(opendir("/proc"));
    if (!processes)
        return false;
    while (dirent* entry = readdir(processes.get())) {
        if (isDigits(entry->d_name) && processWritesTo(entry->d_name, target))
            return true;
    }
    return false;
}

bool fileMayStillBeWritten(const std::string& path, std::chrono::nanoseconds settleTime)
{
    struct stat status {};
    if (stat(path.c_str(), &status) != 0)
        return false;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // ctime moves with every write as mtime does, and also when a file is renamed or moved into
    // the folder with its old mtime kept.
    if (changedRecently(status.st_mtim, now, settleTime) || changedRecently(status.st_ctim, now, settleTime))
        return true;
    return fileIsOpenForWriting(path);
}

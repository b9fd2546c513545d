/*
 * Gives the platform tests a scratch folder that mkdtemp creates and the destructor removes along
 * with everything in it. It also provides small file checks built on lstat, so a symbolic link
 * counts as itself and not as its target. Failures mostly come back as values a test can compare
 * ("<missing>", all bits set, an empty list); only writing text throws.
 */
#include "test_files.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <thread>

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

TemporaryFolder::TemporaryFolder(const std::string& parent)
{
    // mkdtemp replaces the six X characters in place, hence the modifiable copy. On failure path_
    // stays empty, valid tests can see that, and the destructor removes nothing.
    std::string pattern = parent + "/autoextract-platform-XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

TemporaryFolder::~TemporaryFolder()
{
    if (path_.empty()) return;
    std::error_code ignored;
    // remove_all removes links as links, so a test link to an outside folder cannot take it along.
    std::filesystem::remove_all(path_, ignored);
}

void writeText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A missing or unreadable file reads as "<missing>", so a test comparing contents fails with
    // that text instead of throwing.
    if (!in) return "<missing>";
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

bool pathExists(const std::string& path)
{
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

unsigned permissionsOf(const std::string& path)
{
    struct stat status {};
    // All bits set can never result from the 07777 mask, so a missing path never equals an
    // expected permission.
    if (::lstat(path.c_str(), &status) != 0) return 0xFFFFFFFFu;
    return status.st_mode & 07777;
}

unsigned currentUmask()
{
    // Read where the kernel shows it; changing and restoring the umask would race with other threads.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Umask:", 0) == 0) return static_cast<unsigned>(std::stoul(line.substr(6), nullptr, 8));
    return 022;
}

std::vector<std::string> namesIn(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    // With the error_code overload, a folder that cannot be opened yields an empty list instead of
    // an exception.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        names.push_back(entry.path().filename().string());
    // directory_iterator gives no particular order, so the names are sorted to compare them with
    // fixed lists.
    std::sort(names.begin(), names.end());
    return names;
}

bool waitForChildProcess(pid_t child, int& waitStatus, std::chrono::seconds patience)
{
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (::waitpid(child, &waitStatus, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &waitStatus, 0);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

/*
 * ScratchFolder on POSIX wraps a TemporaryFolder. The string-path helpers forward to the
 * std::filesystem ones of files.h, and writeFile turns their exception into false.
 */
#include "tests/support/scratch_files.h"

#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/files.h"
#include "tests/support/temporary_folder.h"

struct ScratchFolder::Folder {
    TemporaryFolder folder;
};

ScratchFolder::ScratchFolder() : folder_(std::make_unique<Folder>())
{
    // When the folder cannot be made, path_ stays empty and valid() is false.
    if (folder_->folder.valid())
        path_ = folder_->folder.path();
}

ScratchFolder::~ScratchFolder() = default;

std::string readFile(const std::string& path)
{
    return readFile(std::filesystem::path(path));
}

bool writeFile(const std::string& path, const std::string& bytes)
{
    try {
        writeFile(std::filesystem::path(path), bytes);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool makeFolder(const std::string& path)
{
    // Fails when anything is already at path or its parent folder is missing.
    return ::mkdir(path.c_str(), 0755) == 0;
}

bool pathExists(const std::string& path)
{
    return pathExists(std::filesystem::path(path));
}

bool setReadOnly(const std::string& path)
{
    struct stat status {};
    // Masking with 07555 drops only the write bits: 0644 becomes 0444 and 0755 becomes 0555.
    return ::stat(path.c_str(), &status) == 0 && ::chmod(path.c_str(), status.st_mode & 07555) == 0;
}

std::string programFolder()
{
    std::error_code error;
    // When the link cannot be read, read_symlink gives an empty path and so an empty folder.
    return std::filesystem::read_symlink("/proc/self/exe", error).parent_path().string();
}

std::string programSuffix()
{
    return "";
}

bool copyProgram(const std::string& from, const std::string& to)
{
    const std::string bytes = readFile(from);
    // The copy gets mode 0755 so it can be run.
    return bytes != "<missing>" && writeFile(to, bytes) && ::chmod(to.c_str(), 0755) == 0;
}

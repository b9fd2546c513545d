#pragma once
// Folders and files for the tests both systems build, named by UTF-8 text joined with "/" as the
// platform library's callers name them. On Windows these are the wide-function helpers of
// windows/test_files.h; on POSIX they forward to the std::filesystem ones (posix/), so a suite
// written on these runs unchanged on both.

#include <memory>
#include <string>

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    bool valid() const { return !path_.empty(); }
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    struct Folder;  // the system's own temporary folder helper
    std::unique_ptr<Folder> folder_;
    std::string path_;
};

// The whole file; "<missing>" when it cannot be opened, so that a missing file never passes for an
// empty one.
std::string readFile(const std::string& path);
// Replaces the file's contents; false when that fails.
bool writeFile(const std::string& path, const std::string& bytes);
bool makeFolder(const std::string& path);
// Whether anything is at path (a final link is not followed: a dangling one counts).
bool pathExists(const std::string& path);
// Makes the file read-only as its system knows it: no write permission on POSIX, the read-only
// attribute on Windows.
bool setReadOnly(const std::string& path);
// The folder this test program was started from, with "/" separators.
std::string programFolder();
// What a program's file name ends with on this system: ".exe" on Windows, nothing elsewhere.
std::string programSuffix();
// Copies the program file from to to, where it can be run (on POSIX: with its run permission).
bool copyProgram(const std::string& from, const std::string& to);

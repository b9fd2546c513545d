#pragma once
// Files and folders for the Windows tests, named by UTF-8 paths joined with "/" as the platform
// library's callers name them, and reached through the wide functions alone (common::widePath), so
// Chinese names need no code page.

#include <string>

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class TestFolder {
public:
    TestFolder();
    ~TestFolder();
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;

    bool valid() const { return !path_.empty(); }
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// The whole file; "<missing>" when it cannot be opened, so that a missing file never passes for an
// empty one.
std::string readFile(const std::string& path);
// Replaces the file's contents; false when that fails.
bool writeFile(const std::string& path, const std::string& bytes);
bool makeFolder(const std::string& path);
// Whether anything is at path (a link is not followed).
bool pathExists(const std::string& path);
bool isReadOnly(const std::string& path);
bool setReadOnly(const std::string& path);
// A junction (an NTFS mount point) at link, leading to the folder target; false when the file
// system cannot make one.
bool makeJunction(const std::string& target, const std::string& link);
// A symbolic link at link to target; false when it cannot be made here (no privilege, no support)
// or does not show up once made.
bool makeSymbolicLink(const std::string& target, const std::string& link, bool toFolder);
// The folder this test program was started from, with "/" separators.
std::string programFolder();

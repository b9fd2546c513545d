#pragma once
// A fresh folder for one test, removed with everything in it when the object goes.

#include <filesystem>
#include <string>

class TemporaryFolder {
public:
    // Made under parent, or under the system's temporary folder when parent is empty. When it cannot
    // be made, the test fails and valid() is false.
    explicit TemporaryFolder(const std::string& parent = {});
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::string& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return std::filesystem::path(path_) / name; }
    bool valid() const { return !path_.empty(); }

private:
    std::string path_;
};

#pragma once
// Real temporary folders and small file helpers for the platform tests.

#include <chrono>
#include <string>
#include <vector>

#include <sys/types.h>

// A fresh folder under /tmp, removed with everything in it when the object goes.
class TemporaryFolder {
public:
    explicit TemporaryFolder(const std::string& parent = "/tmp");
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    bool valid() const { return !path_.empty(); }

private:
    std::string path_;
};

void writeText(const std::string& path, const std::string& text);
// The whole file, or "<missing>" when it cannot be read.
std::string readText(const std::string& path);
bool pathExists(const std::string& path);  // without following a final link
unsigned permissionsOf(const std::string& path);
unsigned currentUmask();
// Names in the folder (without "." and ".."), sorted.
std::vector<std::string> namesIn(const std::string& folder);

// Waits for a forked child at most `patience`; kills it when it takes longer. Fills waitStatus and
// returns true when it ended by itself.
bool waitForChildProcess(pid_t child, int& waitStatus, std::chrono::seconds patience);

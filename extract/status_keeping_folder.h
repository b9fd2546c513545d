#pragma once
// The watched folder as the sets see it while one archive is judged: each file's status is taken
// once, on the first question, and kept, so recognising a set and checking whether its parts are
// still being written look at every file a single time.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "common/split_sets.h"
#include "platform/file_status.h"

class StatusKeepingFolder : public common::FileSystemFolder {
public:
    explicit StatusKeepingFolder(std::string folder) : FileSystemFolder(std::move(folder)) {}

    // The status of folder/name, nothing when it cannot be looked at. The reference stays valid
    // as long as this object.
    const std::optional<FileStatus>& status(const std::string& name);

    std::optional<std::uint64_t> regularFileSize(const std::string& name) override;

private:
    std::map<std::string, std::optional<FileStatus>> statuses_;
};

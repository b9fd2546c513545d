#pragma once
// The record of the archives handled, kept across runs: the last rowLimit rows, in a file of the
// user's data folder (the window programs choose it: ~/.local/share/autoextract/record.tsv, or
// %LOCALAPPDATA%\autoextract\record.tsv), in record_lines.h's format. The file is written anew
// after every row, to a temporary file beside it that then replaces it, so a crash or a full disk
// leaves the old record or the new one, never half of one. A damaged file costs only the lines that
// do not parse. Safe from any thread: rows() never waits for the disk.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "extract/extraction_record.h"

class RecordStore {
public:
    static constexpr std::size_t rowLimit = 1000;
    // A file larger than this is not read (it is no record of ours); the record starts empty.
    static constexpr std::uint64_t fileSizeLimit = 64u << 20;

    // Reads the rows path holds; "" keeps the rows in memory only (tests, or no data folder).
    explicit RecordStore(std::string path = {});
    RecordStore(const RecordStore&) = delete;
    RecordStore& operator=(const RecordStore&) = delete;

    // Oldest first, at most rowLimit.
    std::vector<ExtractionRecord> rows() const;
    // Adds row after the others, drops the oldest beyond rowLimit and writes the file. The row is
    // kept in memory whether or not the file could be written; false when it could not.
    bool append(const ExtractionRecord& row);
    const std::string& path() const { return path_; }

private:
    const std::string path_;
    mutable std::mutex rowsMutex_;
    std::vector<ExtractionRecord> rows_;
    std::uint64_t appended_ = 0;  // rows appended so far, to tell a newer state of the rows from an older one

    // Writes are taken in turn; a state older than the one written last is not written.
    std::mutex fileMutex_;
    std::uint64_t written_ = 0;
};

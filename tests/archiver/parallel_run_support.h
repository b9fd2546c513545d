#pragma once
// What the tests of the archiver's decoding threads share: the thread count set for a test's runs,
// a run on a disk that fills up or above a reserve, and a description of a destination to hold one
// run's against another's.

#include <cstdint>
#include <string>
#include <vector>

#include "archiver_test_support.h"

namespace archiver_test {

// Sets the archiver's thread count (AUTOEXTRACT_ARCHIVER_THREADS) for the runs of one test, and
// takes it away again.
class DecodingThreads {
public:
    explicit DecodingThreads(unsigned threads);
    ~DecodingThreads();
    DecodingThreads(const DecodingThreads&) = delete;
    DecodingThreads& operator=(const DecodingThreads&) = delete;
};

bool hasStagingFolder(const fs::path& destination);

// Every path below root with its kind, permission bits, modification time and content (existing.txt,
// the tests' own file, left out).
std::string describeTree(const fs::path& root);

// Runs the archiver with arguments in work; when fullAfterBytes >= 0 the disk "fills up" after that
// many bytes written (full_disk/), when roomAboveReserve >= 0 the free-space reserve leaves only
// that much room on the destination's file system.
RunResult runWithLimitedRoom(const std::vector<std::string>& arguments, const fs::path& work,
                             const fs::path& destination, long fullAfterBytes, long roomAboveReserve);

}  // namespace archiver_test

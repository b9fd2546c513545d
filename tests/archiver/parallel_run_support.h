#pragma once
// What the tests of the archiver's decoding threads share: the thread count set for a test's runs,
// a run on a disk that fills up or above a reserve, and a description of a destination to hold one
// run's against another's.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "archiver_test_support.h"
#include "common/archiver_contract.h"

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

// Runs the archiver with switches on archive into destination (made here, holding the tests' own
// existing.txt), with threads decoding threads (0: the reading thread alone), on the room
// runWithLimitedRoom leaves (-1: no limit).
RunResult runOnThreads(const std::vector<std::string>& switches, const fs::path& archive, const fs::path& work,
                       const fs::path& destination, unsigned threads, long fullAfterBytes, long roomAboveReserve);

// The run into destination ended with exitCode and the cause line cause (none when nothing), left
// no staging folder behind, and destination holds tree besides existing.txt.
void expectRunEnded(const RunResult& result, const fs::path& destination, int exitCode,
                    std::optional<common::FailureCause> cause, std::vector<std::string> tree);

// The run on several threads into destination did what the reading thread alone did into reference:
// the same exit code and files (kinds, modes, times, contents) and, when sameMessages, the same
// messages.
void expectAsTheReadingThreadAlone(const RunResult& threaded, const fs::path& destination, const RunResult& alone,
                                   const fs::path& reference, bool sameMessages);

// Starts the archiver with switches on archive into work/dest (made here, holding existing.txt),
// with threads decoding threads, stops it (SIGTERM) once many/file10.txt is staged, and checks that
// it exited 255 saying it was interrupted and left nothing of the run behind. The archive holds
// enough files under many/ for the run to be caught in the middle.
void expectAStoppedRunLeavesNothing(const std::vector<std::string>& switches, const fs::path& archive,
                                    const fs::path& work, unsigned threads);

}  // namespace archiver_test

#pragma once
// Whether the pass may handle an archive now: a later volume of a RAR set goes with its first one, a
// set (RAR volumes or split parts) waits until it is whole, and an archive still being written waits
// until it is complete. A link (or a set with a link among its parts) is never handled.

#include <chrono>
#include <string>
#include <vector>

// later: still being written; downloading: cut short while its download goes on
// (unfinished_downloads.h). Both are met again by a later pass.
enum class Verdict { take, passOver, later, downloading };

struct Candidate {
    Verdict verdict = Verdict::passOver;
    std::vector<std::string> laterVolumes;  // the other parts of a set taken now, in order
};

// Whether the pass may handle folder/name now.
Candidate judge(const std::string& folder, const std::string& name, std::chrono::nanoseconds settleTime);

// Whether every archive a search left for later is still being written. Appending to a file does not
// change the folder's times, so these are looked at on every check.
bool allStillBeingWritten(const std::vector<std::string>& paths, std::chrono::nanoseconds settleTime);

#pragma once
// Helpers of the platform tests alone; tests/support/ holds the ones every test program shares.

#include <chrono>
#include <string>
#include <vector>

#include <sys/types.h>

unsigned currentUmask();
// Names in the folder (without "." and ".."), sorted.
std::vector<std::string> namesIn(const std::string& folder);

// Waits for a forked child at most `patience`; kills it when it takes longer. Fills waitStatus and
// returns true when it ended by itself.
bool waitForChildProcess(pid_t child, int& waitStatus, std::chrono::seconds patience);

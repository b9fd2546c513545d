#pragma once
// Helpers of the platform tests alone; tests/support/ holds the ones every test program shares.

#include <chrono>

#include <sys/types.h>

unsigned currentUmask();

// Waits for a forked child at most `patience`; kills it when it takes longer. Fills waitStatus and
// returns true when it ended by itself.
bool waitForChildProcess(pid_t child, int& waitStatus, std::chrono::seconds patience);

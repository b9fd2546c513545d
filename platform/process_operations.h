#pragma once
// Process and thread operations.

#include <functional>
#include <stop_token>
#include <string>
#include <vector>

// Runs commandLine[0] with the rest as its arguments, without a shell (a name without "/" is looked
// up in PATH). The child inherits only standard input, output and error, with no signal blocked or
// ignored.
// wait = false: returns once the child has started.
// wait = true: returns when the child has ended; *exitStatus (when given) receives its exit code,
// or -1 when it was ended by a signal. When stop is requested while waiting, the child is sent
// SIGTERM (SIGKILL if it has not ended a few seconds later) and the call returns once it has ended.
// Returns false when the program could not be started, and, without starting it, when wait is set
// and stop has already been requested.
bool runProgram(const std::vector<std::string>& commandLine, bool wait, int* exitStatus = nullptr,
                std::stop_token stop = {});

// Starts a detached thread running routine. Returns false, never throws, when it cannot.
bool startThread(std::function<void()> routine);

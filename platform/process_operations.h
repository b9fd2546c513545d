#pragma once
// Process and thread operations.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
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
// On Windows a waited-for child runs in a job object that ends it, and whatever it started, when
// stop is requested (at once: Windows has no SIGTERM for a program without a console) or when this
// process ends; an exception or a stop that ended it counts as a signal (-1).
bool runProgram(const std::vector<std::string>& commandLine, bool wait, int* exitStatus = nullptr,
                std::stop_token stop = {});

// What a watched run is told to look after.
struct RunWatch {
    // When valid: the program is executed from this open file (checked by the caller) instead of
    // being looked up by name, so nobody can swap the file between the check and the start.
    // commandLine[0] is still what the program sees as its name.
    // On Windows, where nothing can be started from an open file: a C runtime descriptor of the file
    // opened sharing reading alone (_wsopen_s with _SH_DENYWR), so that nobody can write, rename or
    // replace it while it is open; the file that descriptor has open is what is started.
    int programFd = -1;
    // When not zero: a child that has neither read nor written a byte for this long is stopped
    // like on a stop request (SIGTERM, then SIGKILL).
    std::chrono::milliseconds idleLimit{0};
    // When set: called about four times a second, on the waiting thread, with the bytes the child
    // has read so far.
    std::function<void(std::uint64_t bytesRead)> progress;
    // Keep what the child writes to its standard error (the last 64 KiB) in WatchedRun::errorOutput.
    bool keepErrorOutput = false;
    // When set: the child's standard input is a pipe that holds this text and then ends. For short
    // texts (a password), at most what a pipe holds (4 KiB); longer ones start nothing.
    std::optional<std::string> standardInput;
    // Variables ("NAME=value") the child gets on top of this process's own environment, replacing
    // any of the same name: what a caller tells the program without changing its command line.
    std::vector<std::string> environment;
    // When not zero: the most memory the child may use, in bytes, set before it runs its first
    // instruction. An allocation beyond it fails inside the child, which can end cleanly, instead
    // of the machine running out. POSIX: the child's RLIMIT_DATA (its heap and the memory it maps
    // for writing; address space merely reserved does not count); Windows: its job's limit on
    // committed memory.
    std::uint64_t memoryLimit = 0;
};

struct WatchedRun {
    bool started = false;
    int exitStatus = -1;       // the exit code, or -1 when a signal ended the child
    bool stoppedIdle = false;  // ended because it did nothing for watch.idleLimit
    std::string errorOutput;   // with watch.keepErrorOutput
};

// As runProgram with wait = true, watched as watch says.
WatchedRun runWatchedProgram(const std::vector<std::string>& commandLine, const RunWatch& watch,
                             std::stop_token stop = {});

// The machine's physical memory in bytes; 0 when the system does not say.
std::uint64_t physicalMemorySize();

// Starts a detached thread running routine. Returns false, never throws, when it cannot.
bool startThread(std::function<void()> routine);

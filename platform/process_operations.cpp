// Running other programs and starting worker threads.

#include "platform/process_operations.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <thread>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/unique_fd.h"

using common::UniqueFd;

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// How long a child asked to stop with SIGTERM gets before it is killed.
constexpr auto terminateGrace = std::chrono::seconds(3);
// Wake-up interval when the kernel gives us no descriptor to wait on (no pidfd or no eventfd).
constexpr int fallbackPollMilliseconds = 20;

// Sets up and releases the spawn attributes: a clean signal state for the child (nothing blocked,
// every signal at its default, whatever this process or the calling thread had), and every descriptor
// but standard input, output and error closed in the child.
class SpawnSettings {
public:
    SpawnSettings()
    {
        actionsReady_ = ::posix_spawn_file_actions_init(&actions_) == 0;
        attributesReady_ = ::posix_spawnattr_init(&attributes_) == 0;
        sigset_t none, all;
        ::sigemptyset(&none);
        ::sigfillset(&all);
        ready_ = actionsReady_ && attributesReady_ &&
                 ::posix_spawn_file_actions_addclosefrom_np(&actions_, STDERR_FILENO + 1) == 0 &&
                 ::posix_spawnattr_setsigmask(&attributes_, &none) == 0 &&
                 ::posix_spawnattr_setsigdefault(&attributes_, &all) == 0 &&
                 ::posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0;
    }
    ~SpawnSettings()
    {
        if (actionsReady_)
            ::posix_spawn_file_actions_destroy(&actions_);
        if (attributesReady_)
            ::posix_spawnattr_destroy(&attributes_);
    }
    SpawnSettings(const SpawnSettings&) = delete;
    SpawnSettings& operator=(const SpawnSettings&) = delete;

    bool ready() const { return ready_; }
    const posix_spawn_file_actions_t* actions() const { return &actions_; }
    const posix_spawnattr_t* attributes() const { return &attributes_; }

private:
    posix_spawn_file_actions_t actions_{};
    posix_spawnattr_t attributes_{};
    bool actionsReady_ = false;
    bool attributesReady_ = false;
    bool ready_ = false;
};

// The child's exit code, or -1 when a signal ended it (or when somebody else reaped it first).
int exitCodeOf(int waitStatus)
{
    return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1;
}

// Reaps the child if it has ended; fills exitCode and returns true then.
bool reapIfEnded(pid_t child, int& exitCode)
{
    for (;;) {
        int waitStatus = 0;
        const pid_t result = ::waitpid(child, &waitStatus, WNOHANG);
        if (result == child) {
            exitCode = exitCodeOf(waitStatus);
            return true;
        }
        if (result == 0)
            return false;
        if (errno == EINTR)
            continue;
        exitCode = -1;  // ECHILD: reaped elsewhere (SIGCHLD ignored); nothing left to wait for
        return true;
    }
}

int reapBlocking(pid_t child)
{
    for (;;) {
        int waitStatus = 0;
        const pid_t result = ::waitpid(child, &waitStatus, 0);
        if (result == child)
            return exitCodeOf(waitStatus);
        if (result < 0 && errno != EINTR)
            return -1;
    }
}

// Sleeps until one of the descriptors becomes readable or the timeout (-1: none) passes.
void waitForEither(int firstFd, int secondFd, int timeoutMilliseconds)
{
    pollfd watched[2];
    nfds_t count = 0;
    for (int fd : {firstFd, secondFd})
        if (fd >= 0)
            watched[count++] = pollfd{fd, POLLIN, 0};
    ::poll(watched, count, timeoutMilliseconds);
}

// Waits for the child to end. When stop is requested: SIGTERM, then SIGKILL after terminateGrace.
// A pidfd tells us when the child ends and an eventfd when stop is requested, so nothing polls;
// without them (old kernel, restricted sandbox) we look every fallbackPollMilliseconds.
int waitForChild(pid_t child, const std::stop_token& stop)
{
    const UniqueFd childFd{static_cast<int>(::syscall(SYS_pidfd_open, child, 0))};
    const UniqueFd stopFd{::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)};
    const std::stop_callback onStop(stop, [&stopFd] {
        const std::uint64_t one = 1;
        if (stopFd && ::write(stopFd.get(), &one, sizeof one) != sizeof one) {
            // Cannot fail on a fresh eventfd; the request is still seen at the next wake-up.
        }
    });

    int exitCode = -1;
    const int idleTimeout = childFd && stopFd ? -1 : fallbackPollMilliseconds;
    while (!reapIfEnded(child, exitCode)) {
        if (stop.stop_requested()) {
            ::kill(child, SIGTERM);
            const auto deadline = Clock::now() + terminateGrace;
            while (!reapIfEnded(child, exitCode)) {
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
                if (left <= 0) {
                    ::kill(child, SIGKILL);
                    return reapBlocking(child);
                }
                const int timeout = childFd ? static_cast<int>(left)
                                            : static_cast<int>(std::min<long long>(left, fallbackPollMilliseconds));
                waitForEither(childFd.get(), -1, timeout);
            }
            return exitCode;
        }
        waitForEither(childFd.get(), stopFd.get(), idleTimeout);
    }
    return exitCode;
}

// A child we do not wait for is still reaped when it ends, so that it leaves no zombie behind.
void reapInBackground(pid_t child)
{
    try {
        std::thread([child] { reapBlocking(child); }).detach();
    } catch (...) {
        // Without a thread the ended child stays a zombie until this process ends; harmless.
    }
}

}  // namespace

// The program and its arguments come as a list and go to the child unchanged, with no shell in
// between, so blanks and shell characters in paths need no quoting. A name without "/" is looked up
// in PATH.
bool runProgram(const std::vector<std::string>& commandLine, bool wait, int* exitStatus, std::stop_token stop)
{
    if (commandLine.empty() || commandLine.front().empty())
        return false;
    if (wait && stop.stop_requested())
        return false;  // shutting down: start nothing new
    try {
        std::vector<char*> arguments;
        arguments.reserve(commandLine.size() + 1);
        for (const std::string& argument : commandLine)
            arguments.push_back(const_cast<char*>(argument.c_str()));
        arguments.push_back(nullptr);

        const SpawnSettings settings;
        if (!settings.ready())
            return false;
        pid_t child = 0;
        // glibc reports a failed exec (missing program, no permission) as posix_spawnp's own error.
        if (::posix_spawnp(&child, arguments[0], settings.actions(), settings.attributes(), arguments.data(),
                           environ) != 0)
            return false;

        if (!wait) {
            reapInBackground(child);
            return true;
        }
        const int exitCode = waitForChild(child, stop);
        if (exitStatus != nullptr)
            *exitStatus = exitCode;
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// A detached std::thread: nobody joins a pass's worker, it ends with its pass.
bool startThread(std::function<void()> routine)
{
    if (!routine)
        return false;
    try {
        std::thread(std::move(routine)).detach();
        return true;
    } catch (...) {  // std::system_error when no thread can be made; bad_alloc
        return false;
    }
}

// Running other programs and starting worker threads.

#include "platform/process_operations.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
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
// What a pipe holds on every Linux (PIPE_BUF), so that writing it never waits for a reader.
constexpr std::size_t longestStandardInput = 4096;

// This process's environment with the additions ("NAME=value") in place of what has their names,
// ended by a null pointer; the pointers are into additions and environ.
std::vector<char*> environmentWith(const std::vector<std::string>& additions)
{
    std::vector<char*> environment;
    const auto nameOf = [](std::string_view variable) { return variable.substr(0, variable.find('=')); };
    for (const std::string& addition : additions)
        environment.push_back(const_cast<char*>(addition.c_str()));
    for (char** variable = environ; variable && *variable; ++variable) {
        const bool replaced = std::any_of(additions.begin(), additions.end(), [&](const std::string& addition) {
            return nameOf(addition) == nameOf(*variable);
        });
        if (!replaced)
            environment.push_back(*variable);
    }
    environment.push_back(nullptr);
    return environment;
}

// Wake-up interval when the kernel gives us no descriptor to wait on (no pidfd or no eventfd).
constexpr int fallbackPollMilliseconds = 20;

// Sets up and releases the spawn attributes: a clean signal state for the child (nothing blocked,
// every signal at its default, whatever this process or the calling thread had), and every descriptor
// but standard input, output and error closed in the child.
// A program run from an open file gets that file as this descriptor, and is started by its name in /proc.
constexpr int programDescriptor = STDERR_FILENO + 1;
constexpr const char* programFromDescriptor = "/proc/self/fd/3";

class SpawnSettings {
public:
    // programFd: when valid, the file the child is executed from (see programFromDescriptor).
    // errorFd, inputFd: when valid, what the child gets as its standard error and input.
    explicit SpawnSettings(int programFd = -1, int errorFd = -1, int inputFd = -1)
    {
        actionsReady_ = ::posix_spawn_file_actions_init(&actions_) == 0;
        attributesReady_ = ::posix_spawnattr_init(&attributes_) == 0;
        sigset_t none, all;
        ::sigemptyset(&none);
        ::sigfillset(&all);
        // dup2 clears close-on-exec, also when the descriptor already has that number.
        const bool programReady =
            programFd < 0 ||
            (actionsReady_ && ::posix_spawn_file_actions_adddup2(&actions_, programFd, programDescriptor) == 0);
        const bool errorReady =
            errorFd < 0 ||
            (actionsReady_ && ::posix_spawn_file_actions_adddup2(&actions_, errorFd, STDERR_FILENO) == 0);
        const bool inputReady =
            inputFd < 0 || (actionsReady_ && ::posix_spawn_file_actions_adddup2(&actions_, inputFd, STDIN_FILENO) == 0);
        const int firstClosed = programFd < 0 ? STDERR_FILENO + 1 : programDescriptor + 1;
        ready_ = actionsReady_ && attributesReady_ && programReady && errorReady && inputReady &&
                 ::posix_spawn_file_actions_addclosefrom_np(&actions_, firstClosed) == 0 &&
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
void waitForAny(std::initializer_list<int> fds, int timeoutMilliseconds)
{
    pollfd watched[4];
    nfds_t count = 0;
    for (int fd : fds)
        if (fd >= 0 && count < 4)
            watched[count++] = pollfd{fd, POLLIN, 0};
    ::poll(watched, count, timeoutMilliseconds);
}

struct IoCounters {
    std::uint64_t readBytes = 0;
    std::uint64_t writtenBytes = 0;
};

// Bytes the process has read and written so far (through any call, cached or not), from /proc.
std::optional<IoCounters> ioCountersOf(pid_t process)
{
    const UniqueFd io{::open(("/proc/" + std::to_string(process) + "/io").c_str(), O_RDONLY | O_CLOEXEC)};
    char text[1024];
    const ssize_t got = io ? ::read(io.get(), text, sizeof text - 1) : -1;
    if (got <= 0)
        return std::nullopt;
    text[got] = '\0';
    unsigned long long readBytes = 0, writtenBytes = 0;
    if (std::sscanf(text, "rchar: %llu wchar: %llu", &readBytes, &writtenBytes) != 2)
        return std::nullopt;
    return IoCounters{readBytes, writtenBytes};
}

// How often a watched child's counters are looked at.
constexpr auto watchInterval = std::chrono::milliseconds(250);
// How much of a child's standard error is kept; what came before is read and dropped, so the
// child never blocks.
constexpr std::size_t errorOutputLimit = 64 * 1024;

// The end of what a child wrote is kept: the archiver's last line names the cause of its result.
void keepLatest(std::string& kept, const char* bytes, std::size_t count)
{
    kept.append(bytes, count);
    if (kept.size() > errorOutputLimit)
        kept.erase(0, kept.size() - errorOutputLimit);
}

// Waits for one child and looks after it meanwhile.
class ChildWaiter {
public:
    ChildWaiter(pid_t child, const RunWatch& watch, UniqueFd errorPipe, std::string* errorOutput)
        : child_(child), watch_(watch), errorPipe_(std::move(errorPipe)), errorOutput_(errorOutput)
    {
    }

    // Waits for the child to end. When stop is requested: SIGTERM, then SIGKILL after
    // terminateGrace. A pidfd tells us when the child ends and an eventfd when stop is requested, so
    // nothing polls; without them (old kernel, restricted sandbox) we look every
    // fallbackPollMilliseconds. A watched child's counters are looked at every watchInterval; one
    // whose counters stand still for the whole idle limit is stopped the same way.
    int wait(const std::stop_token& stop, bool& stoppedIdle)
    {
        const UniqueFd childFd{static_cast<int>(::syscall(SYS_pidfd_open, child_, 0))};
        const UniqueFd stopFd{::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)};
        const std::stop_callback onStop(stop, [&stopFd] {
            const std::uint64_t one = 1;
            if (stopFd && ::write(stopFd.get(), &one, sizeof one) != sizeof one) {
                // Cannot fail on a fresh eventfd; the request is still seen at the next wake-up.
            }
        });
        const bool watched = watch_.idleLimit.count() > 0 || watch_.progress;
        int timeout = childFd && stopFd ? -1 : fallbackPollMilliseconds;
        if (watched)
            timeout = static_cast<int>(timeout < 0 ? watchInterval.count()
                                                   : std::min<long long>(timeout, watchInterval.count()));
        lastProgress_ = Clock::now();

        int exitCode = -1;
        while (!reapIfEnded(child_, exitCode)) {
            drainErrors();
            const bool idle = watched && lookAtCounters();
            if (stop.stop_requested() || idle) {
                stoppedIdle = idle && !stop.stop_requested();
                return terminate(childFd.get());
            }
            waitForAny({childFd.get(), stopFd.get(), errorPipe_.get()}, timeout);
        }
        drainErrors();
        return exitCode;
    }

private:
    // Passes the counters on; true when the child has been idle for the whole limit.
    bool lookAtCounters()
    {
        // A child whose counters cannot be read counts as still.
        const IoCounters now = ioCountersOf(child_).value_or(IoCounters{});
        if (watch_.progress)
            watch_.progress(now.readBytes);
        if (now.readBytes != last_.readBytes || now.writtenBytes != last_.writtenBytes) {
            last_ = now;
            lastProgress_ = Clock::now();
            return false;
        }
        return watch_.idleLimit.count() > 0 && Clock::now() - lastProgress_ >= watch_.idleLimit;
    }

    int terminate(int childFd)
    {
        ::kill(child_, SIGTERM);
        const auto deadline = Clock::now() + terminateGrace;
        int exitCode = -1;
        while (!reapIfEnded(child_, exitCode)) {
            drainErrors();
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) {
                ::kill(child_, SIGKILL);
                exitCode = reapBlocking(child_);
                break;
            }
            const int timeout = childFd >= 0 ? static_cast<int>(left)
                                             : static_cast<int>(std::min<long long>(left, fallbackPollMilliseconds));
            waitForAny({childFd, errorPipe_.get()}, timeout);
        }
        drainErrors();
        return exitCode;
    }

    // Reads what the child wrote to its standard error so far; the pipe is non-blocking.
    void drainErrors()
    {
        char buffer[4096];
        while (errorPipe_) {
            const ssize_t got = ::read(errorPipe_.get(), buffer, sizeof buffer);
            if (got > 0) {
                if (errorOutput_)
                    keepLatest(*errorOutput_, buffer, static_cast<std::size_t>(got));
                continue;
            }
            if (got < 0 && errno == EINTR)
                continue;
            if (got == 0)
                errorPipe_.reset();  // every writer has closed it
            return;
        }
    }

    pid_t child_;
    const RunWatch& watch_;
    UniqueFd errorPipe_;
    std::string* errorOutput_;
    IoCounters last_;
    Clock::time_point lastProgress_;
};

// The child's half of startWithMemoryLimit, between fork and exec: what SpawnSettings has
// posix_spawn do, then the limit. Only async-signal-safe calls: other threads of this process may
// have held locks (the allocator's among them) at the fork. An error number goes to reportFd
// (close-on-exec, so an exec that works closes it with nothing written). Every descriptor given
// lies above programDescriptor, so that none is overwritten before it is moved into place.
[[noreturn]] void reportFailureAndExit(int reportFd)
{
    const int error = errno;
    [[maybe_unused]] const auto written = ::write(reportFd, &error, sizeof error);
    ::_exit(127);
}

[[noreturn]] void becomeLimitedChild(const char* path, char* const* arguments, char* const* environment, int programFd,
                                     int errorFd, int inputFd, std::uint64_t memoryLimit, int reportFd)
{
    const auto fail = [reportFd] { reportFailureAndExit(reportFd); };
    if (programFd >= 0 && ::dup2(programFd, programDescriptor) < 0)
        fail();
    if (errorFd >= 0 && ::dup2(errorFd, STDERR_FILENO) < 0)
        fail();
    if (inputFd >= 0 && ::dup2(inputFd, STDIN_FILENO) < 0)
        fail();
    const unsigned firstClosed = programFd < 0 ? STDERR_FILENO + 1 : programDescriptor + 1;
    const auto report = static_cast<unsigned>(reportFd);
    const auto closeFrom = [](unsigned first, unsigned last) {
        if (first > last || ::close_range(first, last, 0) == 0)
            return;
        // A kernel before 5.9: one by one, as far as descriptors can go.
        rlimit open{};
        const unsigned end = ::getrlimit(RLIMIT_NOFILE, &open) == 0 && open.rlim_cur < 1048576
                                 ? static_cast<unsigned>(open.rlim_cur)
                                 : 1048576U;
        for (unsigned fd = first; fd <= last && fd < end; ++fd)
            ::close(static_cast<int>(fd));
    };
    if (report > firstClosed)
        closeFrom(firstClosed, report - 1);
    closeFrom(std::max(firstClosed, report + 1), ~0U);

    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal)
        ::sigaction(signal, &defaults, nullptr);  // SIGKILL and SIGSTOP refuse, and need not
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);

    // Soft and hard alike, so that the child cannot lift it; never above a limit it already had.
    rlimit limit{};
    if (::getrlimit(RLIMIT_DATA, &limit) != 0)
        fail();
    const rlim_t wanted = static_cast<rlim_t>(memoryLimit);
    limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, limit.rlim_max);
    limit.rlim_max = limit.rlim_cur;
    if (::setrlimit(RLIMIT_DATA, &limit) != 0)
        fail();
    if (programFd >= 0 || std::strchr(path, '/') != nullptr)
        ::execve(programFd >= 0 ? programFromDescriptor : path, arguments, environment);
    else
        ::execvpe(path, arguments, environment);
    reportFailureAndExit(reportFd);
}

// posix_spawn cannot give the child a resource limit, and setting one on it after the start would
// race with its first allocations: a child with a memory limit is forked and limits itself before
// its exec. The parent learns whether the exec worked through a close-on-exec pipe. Returns the
// child, or -1 when it could not be started.
pid_t startWithMemoryLimit(char* const* arguments, char* const* environment, int programFd, int errorFd, int inputFd,
                           std::uint64_t memoryLimit)
{
    // Copies above programDescriptor of what lies at or below it (a process started with its
    // standard descriptors closed gets them back from pipe2 and open).
    UniqueFd raised[3];
    int* const given[3] = {&programFd, &errorFd, &inputFd};
    for (int i = 0; i < 3; ++i) {
        if (*given[i] < 0 || *given[i] > programDescriptor)
            continue;
        raised[i] = UniqueFd(::fcntl(*given[i], F_DUPFD_CLOEXEC, programDescriptor + 1));
        if (!raised[i])
            return -1;
        *given[i] = raised[i].get();
    }
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return -1;
    UniqueFd reportRead(ends[0]);
    UniqueFd reportWrite(::fcntl(ends[1], F_DUPFD_CLOEXEC, programDescriptor + 1));
    ::close(ends[1]);
    if (!reportWrite)
        return -1;
    const pid_t child = ::fork();
    if (child == 0)
        becomeLimitedChild(arguments[0], arguments, environment, programFd, errorFd, inputFd, memoryLimit,
                           reportWrite.get());
    if (child < 0)
        return -1;
    reportWrite.reset();
    int error = 0;
    ssize_t got = 0;
    do {
        got = ::read(reportRead.get(), &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    if (got == 0)
        return child;  // the exec closed the pipe
    reapBlocking(child);
    return -1;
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
namespace {

// Starts commandLine (from watch.programFd when that is valid) and, when wait is set, waits for it.
WatchedRun startAndWait(const std::vector<std::string>& commandLine, bool wait, const RunWatch& watch,
                        const std::stop_token& stop, bool keepErrorOutput)
{
    WatchedRun run;
    if (commandLine.empty() || commandLine.front().empty())
        return run;
    if (wait && stop.stop_requested())
        return run;  // shutting down: start nothing new
    try {
        std::vector<char*> arguments;
        arguments.reserve(commandLine.size() + 1);
        for (const std::string& argument : commandLine)
            arguments.push_back(const_cast<char*>(argument.c_str()));
        arguments.push_back(nullptr);

        // The child's standard error comes through a pipe when the caller wants to read it.
        UniqueFd errorRead, errorWrite;
        if (wait && keepErrorOutput) {
            int ends[2];
            if (::pipe2(ends, O_CLOEXEC) != 0)
                return run;
            errorRead = UniqueFd(ends[0]);
            errorWrite = UniqueFd(ends[1]);
            ::fcntl(errorRead.get(), F_SETFL, O_NONBLOCK);
        }
        // The text for standard input fits the pipe, so it is written whole before the child reads.
        UniqueFd inputRead, inputWrite;
        if (watch.standardInput) {
            if (watch.standardInput->size() > longestStandardInput)
                return run;
            int ends[2];
            if (::pipe2(ends, O_CLOEXEC) != 0)
                return run;
            inputRead = UniqueFd(ends[0]);
            inputWrite = UniqueFd(ends[1]);
            if (!common::writeAll(inputWrite.get(), watch.standardInput->data(), watch.standardInput->size()))
                return run;
            inputWrite.reset();  // the child reads the text, then the end of it
        }
        const std::vector<char*> environment = environmentWith(watch.environment);
        pid_t child = 0;
        if (watch.memoryLimit > 0) {
            child = startWithMemoryLimit(arguments.data(), environment.data(), watch.programFd, errorWrite.get(),
                                         inputRead.get(), watch.memoryLimit);
            if (child < 0)
                return run;
        } else {
            const SpawnSettings settings(watch.programFd, errorWrite.get(), inputRead.get());
            if (!settings.ready())
                return run;
            // glibc reports a failed exec (missing program, no permission) as posix_spawn's own error.
            const int failed = watch.programFd >= 0
                                   ? ::posix_spawn(&child, programFromDescriptor, settings.actions(),
                                                   settings.attributes(), arguments.data(), environment.data())
                                   : ::posix_spawnp(&child, arguments[0], settings.actions(), settings.attributes(),
                                                    arguments.data(), environment.data());
            if (failed != 0)
                return run;
        }
        errorWrite.reset();  // only the child writes to it now, so its end shows as end of file
        inputRead.reset();
        run.started = true;
        if (!wait) {
            reapInBackground(child);
            return run;
        }
        ChildWaiter waiter(child, watch, std::move(errorRead), keepErrorOutput ? &run.errorOutput : nullptr);
        run.exitStatus = waiter.wait(stop, run.stoppedIdle);
        return run;
    } catch (const std::bad_alloc&) {
        return run;
    }
}

}  // namespace

// The program and its arguments come as a list and go to the child unchanged, with no shell in
// between, so blanks and shell characters in paths need no quoting. A name without "/" is looked up
// in PATH.
bool runProgram(const std::vector<std::string>& commandLine, bool wait, int* exitStatus, std::stop_token stop)
{
    const WatchedRun run = startAndWait(commandLine, wait, RunWatch{}, stop, false);
    if (run.started && wait && exitStatus != nullptr)
        *exitStatus = run.exitStatus;
    return run.started;
}

WatchedRun runWatchedProgram(const std::vector<std::string>& commandLine, const RunWatch& watch, std::stop_token stop)
{
    return startAndWait(commandLine, true, watch, stop, watch.keepErrorOutput);
}

std::uint64_t physicalMemorySize()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

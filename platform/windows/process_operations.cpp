// Running other programs on Windows.
//
// The child starts suspended, joins a job object that kills it (and whatever it started) when the
// job's last handle closes, and only then runs: a stop request, or this process ending, never leaves
// it behind. Windows has no SIGTERM for a program without a console window, so a stop ends the job
// at once; the archiver's staging folder that this may leave is removed by the archiver's next run.

#include <windows.h>

#include <io.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cwchar>
#include <cwctype>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/windows/wide_text.h"
#include "platform/process_operations.h"
#include "platform/windows/command_line.h"
#include "platform/windows/final_path.h"
#include "platform/windows/unique_handle.h"

using common::widePath;
using common::wideText;

namespace {

using Clock = std::chrono::steady_clock;

// What the standard input pipe is given, so that writing the text never waits for a reader; the
// limit is the one the contract states for every system.
constexpr std::size_t longestStandardInput = 4096;
constexpr DWORD pipeSize = 64 * 1024;
// How often a watched child's counters are looked at.
constexpr auto watchInterval = std::chrono::milliseconds(250);
// Anonymous pipes cannot be waited on: while the child's standard error is kept, the pipe is
// emptied this often, so a child that writes much waits at most this long for room.
constexpr DWORD errorPollMilliseconds = 20;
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
// The exit code a job ended on a stop request gives its processes (reported as -1).
constexpr UINT stoppedExitCode = 0xC000013A;  // STATUS_CONTROL_C_EXIT, what Ctrl+C gives
// How long a terminated child may take to be gone.
constexpr DWORD terminationPatience = 30000;

bool isFile(const std::wstring& path)
{
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// This process's environment block with the additions ("NAME=value") in place of what has their
// names (which Windows compares ignoring letter case), each ended by a null and the block by one more.
std::wstring environmentBlockWith(const std::vector<std::string>& additions)
{
    const auto upperName = [](std::wstring_view variable) {
        std::wstring name(variable.substr(0, variable.find(L'=', 1)));
        for (wchar_t& c : name)
            c = static_cast<wchar_t>(std::towupper(c));
        return name;
    };
    std::wstring block;
    std::vector<std::wstring> names;
    for (const std::string& addition : additions) {
        const std::wstring wide = wideText(addition);
        names.push_back(upperName(wide));
        block += wide;
        block += L'\0';
    }
    if (wchar_t* own = ::GetEnvironmentStringsW()) {
        for (const wchar_t* variable = own; *variable != L'\0'; variable += std::wcslen(variable) + 1) {
            if (std::find(names.begin(), names.end(), upperName(variable)) == names.end()) {
                block += variable;
                block += L'\0';
            }
        }
        ::FreeEnvironmentStringsW(own);
    }
    block += L'\0';
    return block;
}

// A name without a folder is looked up in PATH alone (as execvp does), never in the current folder
// or this program's own folder, which CreateProcessW would search first; ".exe" is added to a name
// without an extension.
std::optional<std::wstring> lookUpInPath(const std::wstring& name)
{
    const DWORD size = ::GetEnvironmentVariableW(L"PATH", nullptr, 0);
    if (size == 0)
        return std::nullopt;
    std::wstring path(size, L'\0');
    path.resize(::GetEnvironmentVariableW(L"PATH", path.data(), size));
    const bool hasExtension = name.find(L'.') != std::wstring::npos;
    for (std::size_t start = 0; start <= path.size();) {
        std::size_t end = path.find(L';', start);
        if (end == std::wstring::npos)
            end = path.size();
        std::wstring folder = path.substr(start, end - start);
        start = end + 1;
        folder.erase(std::remove(folder.begin(), folder.end(), L'"'), folder.end());
        if (folder.empty())
            continue;
        if (folder.back() != L'\\' && folder.back() != L'/')
            folder += L'\\';
        if (isFile(folder + name))
            return folder + name;
        if (!hasExtension && isFile(folder + name + L".exe"))
            return folder + name + L".exe";
    }
    return std::nullopt;
}

// The path the open file has now; nobody can rename or replace a file while a handle that does
// not share deleting and writing is open on it.
std::optional<std::wstring> pathOfOpenFile(int programFd)
{
    return finalPathOf(reinterpret_cast<HANDLE>(::_get_osfhandle(programFd)));
}

// Which file is started: the open, checked file when there is one, else the name given.
std::optional<std::wstring> programToStart(const std::string& name, int programFd)
{
    if (programFd >= 0)
        return pathOfOpenFile(programFd);
    const std::wstring wide = widePath(name);
    if (wide.empty())
        return std::nullopt;
    if (wide.find_first_of(L"\\:") != std::wstring::npos)
        return wide;
    return lookUpInPath(wide);
}

// An inheritable copy of one of our standard handles, or none when we have none.
UniqueHandle inheritableCopy(HANDLE handle)
{
    HANDLE copy = nullptr;
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE ||
        ::DuplicateHandle(::GetCurrentProcess(), handle, ::GetCurrentProcess(), &copy, 0, TRUE,
                          DUPLICATE_SAME_ACCESS) == 0)
        return UniqueHandle{};
    return UniqueHandle{copy};
}

// A pipe whose end `childEnd` ("read" or "write") the child inherits; ours is not inheritable.
struct Pipe {
    UniqueHandle ours;
    UniqueHandle childs;
};

std::optional<Pipe> makePipe(bool childReads)
{
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (::CreatePipe(&readEnd, &writeEnd, &inheritable, pipeSize) == 0)
        return std::nullopt;
    Pipe pipe{UniqueHandle{childReads ? writeEnd : readEnd}, UniqueHandle{childReads ? readEnd : writeEnd}};
    if (::SetHandleInformation(pipe.ours.get(), HANDLE_FLAG_INHERIT, 0) == 0)
        return std::nullopt;
    return pipe;
}

// The child's exit code; -1 for one ended by an exception or a stop (the codes Windows gives such
// processes are NTSTATUS error values), as a signal gives on other systems.
int exitCodeOf(HANDLE process)
{
    DWORD code = 0;
    if (::GetExitCodeProcess(process, &code) == 0 || code >= 0xC0000000u)
        return -1;
    return static_cast<int>(code);
}

struct IoCounters {
    std::uint64_t readBytes = 0;
    std::uint64_t writtenBytes = 0;
};

// Bytes the process has read and written so far, through any call.
std::optional<IoCounters> ioCountersOf(HANDLE process)
{
    IO_COUNTERS counters{};
    if (::GetProcessIoCounters(process, &counters) == 0)
        return std::nullopt;
    return IoCounters{counters.ReadTransferCount, counters.WriteTransferCount};
}

// A started child with the job it belongs to.
struct Child {
    UniqueHandle process;
    UniqueHandle job;  // none when the child could not join one; it is then ended by itself
};

// Waits for one child and looks after it meanwhile.
class ChildWaiter {
public:
    ChildWaiter(Child& child, const RunWatch& watch, UniqueHandle errorPipe, std::string* errorOutput)
        : child_(child), watch_(watch), errorPipe_(std::move(errorPipe)), errorOutput_(errorOutput)
    {
    }

    // Waits for the child to end. An event tells us when stop is requested, so nothing polls unless
    // the counters are watched (every watchInterval) or the standard error is kept.
    int wait(const std::stop_token& stop, bool& stoppedIdle)
    {
        const UniqueHandle stopEvent{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
        const std::stop_callback onStop(stop, [&stopEvent] {
            if (stopEvent)
                ::SetEvent(stopEvent.get());
        });
        const bool watched = watch_.idleLimit.count() > 0 || static_cast<bool>(watch_.progress);
        DWORD timeout = stopEvent ? INFINITE : errorPollMilliseconds;
        if (watched)
            timeout = std::min<DWORD>(timeout, static_cast<DWORD>(watchInterval.count()));
        if (errorPipe_)
            timeout = std::min(timeout, errorPollMilliseconds);
        const HANDLE waits[2] = {child_.process.get(), stopEvent.get()};
        const DWORD waitCount = stopEvent ? 2 : 1;
        lastProgress_ = Clock::now();
        auto nextLook = Clock::now();

        for (;;) {
            const DWORD woken = ::WaitForMultipleObjects(waitCount, waits, FALSE, timeout);
            drainErrors();
            if (woken == WAIT_OBJECT_0)
                break;
            if (woken == WAIT_FAILED)
                ::Sleep(errorPollMilliseconds);
            bool idle = false;
            if (watched && Clock::now() >= nextLook) {
                idle = lookAtCounters();
                nextLook = Clock::now() + watchInterval;
            }
            if (stop.stop_requested() || idle) {
                stoppedIdle = idle && !stop.stop_requested();
                terminate();
                return -1;
            }
        }
        drainErrors();
        return exitCodeOf(child_.process.get());
    }

private:
    // Passes the counters on; true when the child has been idle for the whole limit.
    bool lookAtCounters()
    {
        // A child whose counters cannot be read counts as still.
        const IoCounters now = ioCountersOf(child_.process.get()).value_or(IoCounters{});
        if (watch_.progress)
            watch_.progress(now.readBytes);
        if (now.readBytes != last_.readBytes || now.writtenBytes != last_.writtenBytes) {
            last_ = now;
            lastProgress_ = Clock::now();
            return false;
        }
        return watch_.idleLimit.count() > 0 && Clock::now() - lastProgress_ >= watch_.idleLimit;
    }

    // Ends the child and everything in its job, and waits until it is gone.
    void terminate()
    {
        if (!child_.job || ::TerminateJobObject(child_.job.get(), stoppedExitCode) == 0)
            ::TerminateProcess(child_.process.get(), stoppedExitCode);
        ::WaitForSingleObject(child_.process.get(), terminationPatience);
        drainErrors();
    }

    // Reads what the child wrote to its standard error so far, without ever waiting for more.
    void drainErrors()
    {
        char buffer[4096];
        while (errorPipe_) {
            DWORD available = 0;
            if (::PeekNamedPipe(errorPipe_.get(), nullptr, 0, nullptr, &available, nullptr) == 0) {
                errorPipe_.reset();  // every writer has closed it
                return;
            }
            if (available == 0)
                return;
            DWORD got = 0;
            if (::ReadFile(errorPipe_.get(), buffer, std::min<DWORD>(available, sizeof buffer), &got, nullptr) == 0 ||
                got == 0) {
                errorPipe_.reset();
                return;
            }
            if (errorOutput_)
                keepLatest(*errorOutput_, buffer, got);
        }
    }

    Child& child_;
    const RunWatch& watch_;
    UniqueHandle errorPipe_;
    std::string* errorOutput_;
    IoCounters last_;
    Clock::time_point lastProgress_;
};

// A job that ends its processes when its last handle closes (this process ending included), and
// that keeps Windows' crash dialog from holding a crashed child open. memoryLimit (when not zero):
// the memory each of its processes may commit; an allocation beyond it fails in the process.
UniqueHandle makeJob(std::uint64_t memoryLimit)
{
    UniqueHandle job{::CreateJobObjectW(nullptr, nullptr)};
    if (!job)
        return job;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags =
        JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION;
    if (memoryLimit > 0) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limited = limits;
        limited.BasicLimitInformation.LimitFlags |= JOB_OBJECT_LIMIT_PROCESS_MEMORY;
        limited.ProcessMemoryLimit = static_cast<SIZE_T>(memoryLimit);
        if (::SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limited, sizeof limited) != 0)
            return job;
        // A system that cannot limit the memory (Wine may not) runs the child as before.
    }
    if (::SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits) == 0)
        return UniqueHandle{};
    return job;
}

// The attribute list that lets the child inherit exactly the given handles and nothing else of ours.
class InheritedHandles {
public:
    explicit InheritedHandles(std::vector<HANDLE> handles) : handles_(std::move(handles))
    {
        if (handles_.empty())
            return;
        SIZE_T size = 0;
        ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        storage_.resize(size);
        list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
        if (::InitializeProcThreadAttributeList(list_, 1, 0, &size) == 0) {
            list_ = nullptr;
            return;
        }
        ready_ = ::UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                             handles_.size() * sizeof(HANDLE), nullptr, nullptr) != 0;
    }
    ~InheritedHandles()
    {
        if (list_ != nullptr)
            ::DeleteProcThreadAttributeList(list_);
    }
    InheritedHandles(const InheritedHandles&) = delete;
    InheritedHandles& operator=(const InheritedHandles&) = delete;

    bool any() const { return !handles_.empty(); }
    bool ready() const { return handles_.empty() || ready_; }
    LPPROC_THREAD_ATTRIBUTE_LIST list() const { return list_; }

private:
    std::vector<HANDLE> handles_;
    std::vector<unsigned char> storage_;
    LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
    bool ready_ = false;
};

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
        std::optional<std::wstring> line = windowsCommandLine(commandLine);
        const std::optional<std::wstring> program = programToStart(commandLine.front(), watch.programFd);
        if (!line || !program)
            return run;

        // The child's standard error comes through a pipe when the caller wants to read it.
        std::optional<Pipe> errors;
        if (wait && keepErrorOutput && !(errors = makePipe(false)))
            return run;
        // The text for standard input fits the pipe, so it is written whole before the child reads.
        std::optional<Pipe> input;
        if (watch.standardInput) {
            if (watch.standardInput->size() > longestStandardInput || !(input = makePipe(true)))
                return run;
            DWORD wrote = 0;
            const auto size = static_cast<DWORD>(watch.standardInput->size());
            if (size > 0 && (::WriteFile(input->ours.get(), watch.standardInput->data(), size, &wrote, nullptr) == 0 ||
                             wrote != size))
                return run;
            input->ours.reset();  // the child reads the text, then the end of it
        }
        const UniqueHandle inputCopy = input ? UniqueHandle{} : inheritableCopy(::GetStdHandle(STD_INPUT_HANDLE));
        const UniqueHandle outputCopy = inheritableCopy(::GetStdHandle(STD_OUTPUT_HANDLE));
        const UniqueHandle errorCopy = errors ? UniqueHandle{} : inheritableCopy(::GetStdHandle(STD_ERROR_HANDLE));

        STARTUPINFOEXW startup{};
        startup.StartupInfo.cb = sizeof startup;
        startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
        startup.StartupInfo.hStdInput = input ? input->childs.get() : inputCopy.get();
        startup.StartupInfo.hStdOutput = outputCopy.get();
        startup.StartupInfo.hStdError = errors ? errors->childs.get() : errorCopy.get();
        std::vector<HANDLE> inherited;
        for (HANDLE handle :
             {startup.StartupInfo.hStdInput, startup.StartupInfo.hStdOutput, startup.StartupInfo.hStdError})
            if (handle != nullptr)
                inherited.push_back(handle);
        const InheritedHandles handles(std::move(inherited));
        if (!handles.ready())
            return run;
        startup.lpAttributeList = handles.list();

        PROCESS_INFORMATION started{};
        const DWORD flags = CREATE_NO_WINDOW | CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT |
                            (handles.any() ? EXTENDED_STARTUPINFO_PRESENT : 0);
        std::wstring environment = environmentBlockWith(watch.environment);
        if (::CreateProcessW(program->c_str(), line->data(), nullptr, nullptr, handles.any() ? TRUE : FALSE, flags,
                             watch.environment.empty() ? nullptr : environment.data(), nullptr, &startup.StartupInfo,
                             &started) == 0)
            return run;
        Child child{UniqueHandle{started.hProcess}, UniqueHandle{}};
        const UniqueHandle thread{started.hThread};
        // Only the child holds its ends now, so the ends show as closed once it has ended.
        if (errors)
            errors->childs.reset();
        if (input)
            input->childs.reset();
        if (wait) {
            child.job = makeJob(watch.memoryLimit);
            if (child.job && ::AssignProcessToJobObject(child.job.get(), child.process.get()) == 0)
                child.job.reset();
        }
        ::ResumeThread(thread.get());
        run.started = true;
        if (!wait)
            return run;  // Windows keeps no record of an ended child that nobody waits for
        ChildWaiter waiter(child, watch, errors ? std::move(errors->ours) : UniqueHandle{},
                           keepErrorOutput ? &run.errorOutput : nullptr);
        run.exitStatus = waiter.wait(stop, run.stoppedIdle);
        return run;
    } catch (const std::bad_alloc&) {
        return run;
    }
}

}  // namespace

bool runProgram(const std::vector<std::string>& commandLine, bool wait, int* exitStatus, std::stop_token stop)
{
    const WatchedRun run = startAndWait(commandLine, wait, RunWatch{}, stop, false);
    if (run.started && wait && exitStatus != nullptr)
        *exitStatus = run.exitStatus;
    return run.started;
}

std::uint64_t physicalMemorySize()
{
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    return ::GlobalMemoryStatusEx(&status) != 0 ? status.ullTotalPhys : 0;
}

WatchedRun runWatchedProgram(const std::vector<std::string>& commandLine, const RunWatch& watch, std::stop_token stop)
{
    return startAndWait(commandLine, true, watch, stop, watch.keepErrorOutput);
}

// The child the process tests start, on both systems: each first argument is one thing to do, so
// every test states what its child does right where it starts it. Files are written in binary
// mode and standard error straight through the system's handle, so "\n" stays "\n" on Windows.

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_path.h"
#include "tests/support/program_arguments.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

void writeToStandardError(const std::string& bytes)
{
#ifdef _WIN32
    DWORD wrote = 0;
    for (std::size_t done = 0; done < bytes.size(); done += wrote)
        if (::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), bytes.data() + done, static_cast<DWORD>(bytes.size() - done),
                        &wrote, nullptr) == 0)
            return;
#else
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t wrote = ::write(STDERR_FILENO, bytes.data() + done, bytes.size() - done);
        if (wrote <= 0)
            return;
        done += static_cast<std::size_t>(wrote);
    }
#endif
}

std::string standardInput()
{
    std::string bytes;
    char buffer[4096];
#ifdef _WIN32
    DWORD got = 0;
    while (::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &got, nullptr) != 0 && got > 0)
        bytes.append(buffer, got);
#else
    for (ssize_t got; (got = ::read(STDIN_FILENO, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, static_cast<std::size_t>(got));
#endif
    return bytes;
}

// The command line as the system holds it for this process, not as main was given it.
std::string ownCommandLine()
{
#ifdef _WIN32
    return common::utf8Text(::GetCommandLineW());
#else
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (char& c : line)
        if (c == '\0')
            c = ' ';
    return line;
#endif
}

// Ends this process as a signal does on POSIX, or an access violation (0xC0000005) on Windows.
[[noreturn]] void dieAbnormally()
{
#ifdef _WIN32
    ::ExitProcess(0xC0000005u);
#else
    ::kill(::getpid(), SIGKILL);
    std::abort();
#endif
}

bool writeFile(const std::string& path, const std::string& bytes, bool append = false)
{
    std::ofstream out(fileSystemPath(path), std::ios::binary | (append ? std::ios::app : std::ios::trunc));
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return static_cast<bool>(out);
}

// Reads the whole file in small pieces, each a read the system counts for this process.
bool readWhole(const std::string& path)
{
    std::ifstream in(fileSystemPath(path), std::ios::binary);
    char buffer[4096];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    }
    return in.eof();
}

unsigned long number(const std::string& text)
{
    return std::strtoul(text.c_str(), nullptr, 10);
}

void sleepMilliseconds(unsigned long milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

int run(const std::vector<std::string>& arguments)
{
    if (arguments.size() < 2)
        return 100;
    const std::string& what = arguments[1];
    const std::size_t count = arguments.size();
    // args OUT ARG...: each ARG on a line of its own in OUT.
    if (what == "args" && count >= 3) {
        std::string lines;
        for (std::size_t i = 3; i < count; ++i)
            lines += arguments[i] + "\n";
        return writeFile(arguments[2], lines) ? 0 : 2;
    }
    // exit CODE
    if (what == "exit" && count == 3)
        return static_cast<int>(number(arguments[2]));
    // die: ends abnormally (a signal, an exception).
    if (what == "die" && count == 2)
        dieAbnormally();
    // marker FILE SECONDS: writes FILE, then waits.
    if (what == "marker" && count == 4) {
        writeFile(arguments[2], "started\n");
        sleepMilliseconds(number(arguments[3]) * 1000);
        return 0;
    }
    // later FILE MILLISECONDS: waits, then writes FILE.
    if (what == "later" && count == 4) {
        sleepMilliseconds(number(arguments[3]));
        return writeFile(arguments[2], "started\n") ? 0 : 2;
    }
    // errors TEXT CODE: "out" on standard output, TEXT on standard error, then exits with CODE.
    if (what == "errors" && count == 4) {
        std::fputs("out\n", stdout);
        std::fflush(stdout);
        writeToStandardError(arguments[2]);
        return static_cast<int>(number(arguments[3]));
    }
    // much-errors COUNT: "first", COUNT times "x", then "last" on standard error.
    if (what == "much-errors" && count == 3) {
        writeToStandardError("first\n");
        const std::string chunk(1000, 'x');
        for (unsigned long left = number(arguments[2]); left > 0;) {
            const std::size_t now = left < chunk.size() ? left : chunk.size();
            writeToStandardError(chunk.substr(0, now));
            left -= now;
        }
        writeToStandardError("last\n");
        return 0;
    }
    // input: standard input, then "|" and the command line, on standard error.
    if (what == "input" && count == 2) {
        writeToStandardError(standardInput());
        writeToStandardError("|" + ownCommandLine());
        return 0;
    }
    // variable NAME: the value of NAME in this process's environment, or "(none)", on standard error.
    if (what == "variable" && count == 3) {
        const char* value = std::getenv(arguments[2].c_str());
        writeToStandardError(value ? value : "(none)");
        return 0;
    }
    // read FILE: reads FILE, then waits a second so that the counters are looked at.
    if (what == "read" && count == 3) {
        if (!readWhole(arguments[2]))
            return 2;
        sleepMilliseconds(1000);
        return 0;
    }
    // append FILE TIMES MILLISECONDS: appends "x\n" TIMES, waiting between.
    if (what == "append" && count == 5) {
        for (unsigned long i = 0, times = number(arguments[3]); i < times; ++i) {
            writeFile(arguments[2], "x\n", true);
            sleepMilliseconds(number(arguments[4]));
        }
        return 0;
    }
    // allocate MEBIBYTES: takes that much memory and writes to every page of it; exits 3 when the
    // system refuses it.
    if (what == "allocate" && count == 3) {
        const std::size_t size = static_cast<std::size_t>(number(arguments[2])) << 20;
        void* memory = std::malloc(size);
        if (!memory)
            return 3;
        std::memset(memory, 1, size);
        std::free(memory);
        return 0;
    }
    // sleep SECONDS
    if (what == "sleep" && count == 3) {
        sleepMilliseconds(number(arguments[2]) * 1000);
        return 0;
    }
    return 100;
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv)
#else
int main(int argc, char** argv)
#endif
{
    return run(programArguments(argc, argv));
}

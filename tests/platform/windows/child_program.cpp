// The child the Windows process tests start: each first argument is one thing to do, so every
// test states what its child does right where it starts it. Writes go straight to the handles
// (WriteFile), never through the C runtime's text mode, which would turn "\n" into "\r\n".

#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string utf8(const wchar_t* wide)
{
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    std::string text(length > 0 ? length - 1 : 0, '\0');
    if (length > 1)
        ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), length, nullptr, nullptr);
    return text;
}

void writeAll(HANDLE to, const std::string& bytes)
{
    DWORD wrote = 0;
    for (std::size_t done = 0; done < bytes.size(); done += wrote)
        if (::WriteFile(to, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &wrote, nullptr) == 0)
            return;
}

bool writeFile(const wchar_t* path, const std::string& bytes, DWORD disposition)
{
    const HANDLE file = ::CreateFileW(path, disposition == OPEN_ALWAYS ? FILE_APPEND_DATA : GENERIC_WRITE,
                                      FILE_SHARE_READ, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    writeAll(file, bytes);
    ::CloseHandle(file);
    return true;
}

// Reads the whole file in small pieces, each a read the I/O counters see.
void readWhole(const wchar_t* path)
{
    const HANDLE file = ::CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        std::exit(2);
    char buffer[4096];
    DWORD got = 0;
    while (::ReadFile(file, buffer, sizeof buffer, &got, nullptr) != 0 && got > 0) {
    }
    ::CloseHandle(file);
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2)
        return 100;
    const std::wstring what = argv[1];
    const HANDLE errors = ::GetStdHandle(STD_ERROR_HANDLE);
    // args OUT ARG...: each ARG on a line of its own in OUT.
    if (what == L"args" && argc >= 3) {
        std::string lines;
        for (int i = 3; i < argc; ++i)
            lines += utf8(argv[i]) + "\n";
        return writeFile(argv[2], lines, CREATE_ALWAYS) ? 0 : 2;
    }
    // exit CODE
    if (what == L"exit" && argc == 3)
        return static_cast<int>(std::wcstoul(argv[2], nullptr, 10));
    // marker FILE SECONDS: writes FILE, then waits.
    if (what == L"marker" && argc == 4) {
        writeFile(argv[2], "started\n", CREATE_ALWAYS);
        ::Sleep(static_cast<DWORD>(std::wcstoul(argv[3], nullptr, 10) * 1000));
        return 0;
    }
    // later FILE MILLISECONDS: waits, then writes FILE.
    if (what == L"later" && argc == 4) {
        ::Sleep(static_cast<DWORD>(std::wcstoul(argv[3], nullptr, 10)));
        return writeFile(argv[2], "started\n", CREATE_ALWAYS) ? 0 : 2;
    }
    // errors TEXT CODE: TEXT on standard error, then exits with CODE.
    if (what == L"errors" && argc == 4) {
        writeAll(::GetStdHandle(STD_OUTPUT_HANDLE), "out\n");
        writeAll(errors, utf8(argv[2]));
        return static_cast<int>(std::wcstoul(argv[3], nullptr, 10));
    }
    // much-errors COUNT: COUNT times "x" on standard error.
    if (what == L"much-errors" && argc == 3) {
        const std::string chunk(1000, 'x');
        for (unsigned long left = std::wcstoul(argv[2], nullptr, 10); left > 0;) {
            const std::size_t now = left < chunk.size() ? left : chunk.size();
            writeAll(errors, chunk.substr(0, now));
            left -= now;
        }
        return 0;
    }
    // input: standard input, then the command line, on standard error.
    if (what == L"input") {
        const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
        char buffer[4096];
        DWORD got = 0;
        while (::ReadFile(input, buffer, sizeof buffer, &got, nullptr) != 0 && got > 0)
            writeAll(errors, std::string(buffer, got));
        writeAll(errors, "|" + utf8(::GetCommandLineW()));
        return 0;
    }
    // read FILE: reads FILE, then waits a second so that the counters are looked at.
    if (what == L"read" && argc == 3) {
        readWhole(argv[2]);
        ::Sleep(1000);
        return 0;
    }
    // append FILE TIMES MILLISECONDS: appends "x\n" TIMES, waiting between.
    if (what == L"append" && argc == 5) {
        const unsigned long times = std::wcstoul(argv[3], nullptr, 10);
        for (unsigned long i = 0; i < times; ++i) {
            writeFile(argv[2], "x\n", OPEN_ALWAYS);
            ::Sleep(static_cast<DWORD>(std::wcstoul(argv[4], nullptr, 10)));
        }
        return 0;
    }
    // sleep SECONDS
    if (what == L"sleep" && argc == 3) {
        ::Sleep(static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10) * 1000));
        return 0;
    }
    return 100;
}

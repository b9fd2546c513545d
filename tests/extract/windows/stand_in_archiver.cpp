// The archiver the Windows extraction tests install in place of the real one: it takes the pass's
// command line (x -ibck -or -er [-p] ARCHIVE DESTINATION/) and unpacks a zip with the platform's
// unzipToFolder, exiting with the archiver's codes. An archive that begins with waitMark is never
// finished: the program waits a minute, so a test can stop it half-way.

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/archiver_contract.h"
#include "platform/file_operations.h"
#include "stand_in_archiver.h"

namespace {

std::string utf8(const wchar_t* wide)
{
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    std::string text(length > 0 ? length - 1 : 0, '\0');
    if (length > 1)
        ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), length, nullptr, nullptr);
    return text;
}

std::string firstBytes(const wchar_t* path, std::size_t count)
{
    const HANDLE file = ::CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return {};
    std::string bytes(count, '\0');
    DWORD got = 0;
    ::ReadFile(file, bytes.data(), static_cast<DWORD>(count), &got, nullptr);
    ::CloseHandle(file);
    bytes.resize(got);
    return bytes;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    std::vector<std::string> paths;
    const wchar_t* archiveArgument = nullptr;
    bool switches = true;
    for (int i = 2; i < argc; ++i) {
        const std::string argument = utf8(argv[i]);
        if (switches && argument == common::endOfSwitches)
            switches = false;
        else if (switches && !argument.empty() && argument[0] == '-')
            continue;
        else {
            archiveArgument = paths.empty() ? argv[i] : archiveArgument;
            paths.push_back(argument);
        }
    }
    if (argc < 2 || utf8(argv[1]) != common::extractCommand || paths.size() != 2 || paths[1].empty() ||
        paths[1].back() != common::folderMark)
        return common::ExitBadCommandLine;
    const std::string archive = paths[0];
    const std::string destination = paths[1].substr(0, paths[1].size() - 1);

    if (firstBytes(archiveArgument, standInWaitMark.size()) == standInWaitMark) {
        ::Sleep(60000);
        return common::ExitSuccess;
    }
    switch (unzipToFolder(archive, destination)) {
    case 1:
        return common::ExitSuccess;
    case -1:
        return common::ExitCannotOpen;
    default:
        return common::ExitChecksumError;
    }
}

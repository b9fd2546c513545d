// The archiver the Windows extraction tests install in place of the real one: it takes the pass's
// command line (x -ibck -or -er [-p] ARCHIVE DESTINATION/) and unpacks a zip with the platform's
// unzipToFolder, exiting with the archiver's codes. An archive that begins with waitMark is never
// finished: the program waits a minute, so a test can stop it half-way. Its command line comes as
// UTF-8 through tests/support/program_arguments.h, as the platform tests' child program takes its.

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/archiver_contract.h"
#include "common/windows/wide_text.h"
#include "platform/file_operations.h"
#include "stand_in_archiver.h"
#include "tests/support/program_arguments.h"

namespace {

std::string firstBytes(const std::string& path, std::size_t count)
{
    const HANDLE file = ::CreateFileW(common::widePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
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
    const std::vector<std::string> arguments = programArguments(argc, argv);
    std::vector<std::string> paths;
    bool switches = true;
    for (std::size_t i = 2; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (switches && argument == common::endOfSwitches)
            switches = false;
        else if (switches && !argument.empty() && argument[0] == '-')
            continue;
        else
            paths.push_back(argument);
    }
    if (arguments.size() < 2 || arguments[1] != common::extractCommand || paths.size() != 2 || paths[1].empty() ||
        paths[1].back() != common::folderMark)
        return common::ExitBadCommandLine;
    const std::string archive = paths[0];
    const std::string destination = paths[1].substr(0, paths[1].size() - 1);

    if (firstBytes(archive, standInWaitMark.size()) == standInWaitMark) {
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

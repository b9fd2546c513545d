// The archiver's start on Windows: arguments from the wide command line, since the narrow argv
// holds only what the system's code page can say; standard input and error as plain bytes, so a
// password and the UTF-8 lines pass unchanged.

#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>

#include <cstdio>

#include "archiver/process_start.h"
#include "common/windows/wide_text.h"

using common::utf8Text;

namespace archiver {

void prepareProcess()
{
    ::_setmode(::_fileno(stdin), _O_BINARY);
    ::_setmode(::_fileno(stderr), _O_BINARY);
}

std::vector<std::string> programArguments(int, char**)
{
    std::vector<std::string> arguments;
    int count = 0;
    LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!wide)
        return arguments;
    for (int index = 1; index < count; ++index)
        arguments.push_back(utf8Text(wide[index]));
    ::LocalFree(wide);
    return arguments;
}

}  // namespace archiver

#pragma once
// The command line of a test's helper program (the platform tests' child, the extraction tests'
// stand-in archiver) as UTF-8 text on both systems: Windows hands wmain UTF-16 arguments, which
// the narrow main would get in the code page, losing every Chinese name outside it.

#include <string>
#include <vector>

#ifdef _WIN32
#include "common/windows/wide_text.h"

inline std::vector<std::string> programArguments(int argc, wchar_t** argv)
{
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i)
        arguments.push_back(common::utf8Text(argv[i]));
    return arguments;
}
#else
inline std::vector<std::string> programArguments(int argc, char** argv)
{
    return std::vector<std::string>(argv, argv + argc);
}
#endif

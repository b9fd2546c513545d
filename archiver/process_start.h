#pragma once
// What the archiver sets up before it reads its command line, and the command line itself as
// UTF-8. POSIX: posix/process_start.cpp; Windows: windows/process_start.cpp (the wide command line,
// since the narrow one loses every character outside the system's code page).

#include <string>
#include <vector>

namespace archiver {

// Text handling and time zone for the whole run; standard input and error as plain bytes.
void prepareProcess();

// The arguments after the program's own name, as UTF-8.
std::vector<std::string> programArguments(int argc, char** argv);

}  // namespace archiver

#pragma once
// A program's arguments as one Windows command line (internal to the platform library on Windows).

#include <optional>
#include <string>
#include <vector>

// The command line that CommandLineToArgvW (and the C runtime's start-up code, which follows the
// same rules) splits back into exactly these arguments. The program's name, the first one, is
// always quoted and may not hold a quote itself (no Windows file name can); nullopt then, and for an
// empty list.
std::optional<std::wstring> windowsCommandLine(const std::vector<std::string>& arguments);

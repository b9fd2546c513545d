#pragma once
// The path an open file or folder has now, in the usual spelling ("C:\x", "\\server\share\x"), which
// every function reads (internal to the platform library on Windows).

#include <windows.h>

#include <optional>
#include <string>

std::optional<std::wstring> finalPathOf(HANDLE file);

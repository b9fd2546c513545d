#pragma once
// Windows' error codes as the errno values the callers of the file operations read (internal to the
// platform library on Windows).

#include <windows.h>

// Sets errno to the value that matches error (GetLastError()), so that a caller can say why.
void setErrnoFrom(DWORD error);

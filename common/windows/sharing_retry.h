#pragma once
// Virus scanners and indexers open a new file for a moment right after it is written; a rename
// that meets such a handle fails with a sharing violation. Both programs retry those renames a
// little later instead of failing the archive, as Windows' own Explorer does.

#include <windows.h>

#include <algorithm>

namespace common {

// Calls attempt until it succeeds, fails for another reason, or about three seconds of waiting
// have passed; the waits double from 10 ms. The last error is attempt's own.
template <typename Attempt>
bool retryWhileShared(Attempt attempt)
{
    constexpr DWORD patience = 3000;
    DWORD waited = 0;
    DWORD wait = 10;
    for (;;) {
        if (attempt())
            return true;
        const DWORD error = ::GetLastError();
        if (error != ERROR_SHARING_VIOLATION || waited >= patience) {
            ::SetLastError(error);
            return false;
        }
        ::Sleep(wait);
        waited += wait;
        wait = std::min<DWORD>(wait * 2, 500);
    }
}

}  // namespace common

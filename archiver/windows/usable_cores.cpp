/*
 * Counts the processors this process may run on, as bits set in its affinity mask, else the
 * system's processor count, and never less than one.
 */
#include "archiver/usable_cores.h"

#include <windows.h>

#include <bitset>

namespace archiver {

unsigned usableCores()
{
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    // A mask of 0x0F gives 4; a failed call or an empty mask falls back to the system's count.
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0)
        return static_cast<unsigned>(std::bitset<sizeof(DWORD_PTR) * 8>(process).count());
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors > 0 ? info.dwNumberOfProcessors : 1;
}

}  // namespace archiver

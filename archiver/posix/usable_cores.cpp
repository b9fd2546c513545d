/*
 * Counts the cores this process may run on: its affinity mask first, else the online processors,
 * and at least one.
 */
#include "archiver/usable_cores.h"

#include <sched.h>
#include <unistd.h>

namespace archiver {

unsigned usableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0)
            return static_cast<unsigned>(count);
    }
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<unsigned>(online) : 1;
}

}  // namespace archiver

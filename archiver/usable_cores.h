#pragma once
// How many processors this process may run on: those of its affinity mask, which a container, a
// taskset or a job object may have narrowed below the machine's count.

namespace archiver {

// At least 1. POSIX: sched_getaffinity (posix/usable_cores.cpp); Windows: the process's affinity
// mask (windows/usable_cores.cpp).
unsigned usableCores();

}  // namespace archiver

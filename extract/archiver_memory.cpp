/*
 * Chooses the archiver's memory ceiling from the machine's physical memory, or none in an
 * AddressSanitizer build.
 */
#include "extract/archiver_memory.h"

#include <algorithm>

#include "platform/process_operations.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define AUTOEXTRACT_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define AUTOEXTRACT_ADDRESS_SANITIZER 1
#endif

namespace archiver_memory {

std::uint64_t ceiling(std::uint64_t physicalMemory)
{
    // 16 GiB gives 8 GiB; 6 GiB gives 3, raised to 4; 0 gives 4.
    return std::clamp(physicalMemory / 2, least, most);
}

std::uint64_t limit()
{
#ifdef AUTOEXTRACT_ADDRESS_SANITIZER
    return 0;
#else
    return ceiling(physicalMemorySize());
#endif
}

}  // namespace archiver_memory

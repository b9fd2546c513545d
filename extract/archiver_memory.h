#pragma once
// How much memory the pass lets the archiver use. An archive can make a library ask for far more
// than any honest one needs (a 7z header declaring millions of entries, a dictionary of gigabytes
// for a file of a few bytes); with a ceiling of its own the archiver's allocation fails, it ends
// with ExitOutOfMemory ("内存不足") and removes what it staged, instead of the desktop sinking into
// swap while the system's memory runs out.

#include <cstdint>

namespace archiver_memory {

inline constexpr std::uint64_t gibibyte = std::uint64_t{1} << 30;

// Never less than this, whatever the machine: the largest dictionaries archivers write (LZMA in
// 7-Zip and xz: 1.5 GiB; WinRAR 5 and 6: 1 GiB) with the archiver's buffers, thread stacks and the
// unrar library's decoding threads beside them. An archive that needs this much is one a user may
// well have made; below it the ceiling would refuse real archives.
inline constexpr std::uint64_t least = 4 * gibibyte;
// Never more than this: nothing the readers decode needs it (RAR 5's largest dictionary, 4 GiB,
// with the same room), and on a machine with much memory an archive asking for more is hostile.
inline constexpr std::uint64_t most = 8 * gibibyte;

// The ceiling for a machine with physicalMemory bytes (0: unknown): half of it, so that the
// desktop keeps the other half, within [least, most]. On a machine with less than twice least the
// archiver may still take more than half: refusing an archive with a large dictionary there would
// be worse than a slow extraction.
std::uint64_t ceiling(std::uint64_t physicalMemory);

// The ceiling the pass gives the archiver it runs: ceiling(physicalMemorySize()), or none (0)
// where no ceiling can be kept: an archiver built with AddressSanitizer (the sanitizer build builds
// both programs alike) maps terabytes of shadow memory as it starts and could not start under any.
std::uint64_t limit();

}  // namespace archiver_memory

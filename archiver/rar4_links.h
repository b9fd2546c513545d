#pragma once
// Targets of Unix symbolic links in RAR 1.5-4 archives.
//
// Those archives keep a link's target as the entry's stored (never compressed) data. The unrar
// library hands it out only by creating the link on disk itself, which the writer must do instead,
// so the target is read here straight from the volume that holds the entry.

#include <cstdint>
#include <optional>
#include <string>

namespace archiver {

// The target of the symbolic link whose header in the RAR 1.5-4 volume at volumePath records a
// stored size of targetSize bytes with CRC-32 targetCrc. A link is recognised by its header (Unix
// host, link mode) and its data must match the CRC, so two links with the same size and CRC have
// the same target. nullopt when no such link is found or the volume cannot be read.
std::optional<std::string> readRar4LinkTarget(const std::string& volumePath, std::uint32_t targetCrc,
                                              std::uint64_t targetSize);

}  // namespace archiver

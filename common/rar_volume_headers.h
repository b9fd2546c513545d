#pragma once
// What the first bytes and the last bytes of a RAR file say about its place in a volume set. Only
// bytes come in: the caller reads them once and may ask both questions of the same head.

#include <cstddef>
#include <optional>
#include <string_view>

namespace common::rar {

// The bytes to read from a file's start for mainHeaderFlags (the signature and the main header).
inline constexpr std::size_t volumeHeadSize = 64;
// The bytes to read from a volume's end for nextVolumeFollows: rar may pad a volume with zeros
// after its end-of-archive block.
inline constexpr std::size_t volumeTailSize = 256;

struct MainHeaderFlags {
    bool isVolume = false;
    std::optional<bool> isFirst;  // unknown for archives made before RAR 3.0
};

// The volume flags of the main header at the start of head; nothing when head is no RAR archive
// or its main header cannot be read.
std::optional<MainHeaderFlags> mainHeaderFlags(std::string_view head);

// Whether a file whose first bytes are head is laid out as RAR 5 (its end block differs).
bool looksLikeRar5(std::string_view head);

// The "another volume follows" flag of the last end-of-archive block in tail, the last bytes of a
// volume. Nothing when no end block with a right checksum is found.
std::optional<bool> nextVolumeFollows(std::string_view tail, bool rar5);

}  // namespace common::rar

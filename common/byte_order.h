/*
 * Builds unsigned integers from bytes stored least significant first. The 64-bit read combines two
 * 32-bit reads, the low half from the first four bytes.
 */
#pragma once
// Little-endian integers as archive formats store them.

#include <cstdint>

namespace common {

inline std::uint16_t littleEndian16(const unsigned char* bytes)
{
    // The bytes {0x34, 0x12} give 0x1234. Both bytes are promoted to int first, so the shift by 8
    // cannot overflow.
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

inline std::uint32_t littleEndian32(const unsigned char* bytes)
{
    // Each byte is widened to 32 bits before its shift, so a top byte of 0x80 or more does not
    // shift into the sign of an int.
    return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
           (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
}

inline std::uint64_t littleEndian64(const unsigned char* bytes)
{
    return static_cast<std::uint64_t>(littleEndian32(bytes)) |
           (static_cast<std::uint64_t>(littleEndian32(bytes + 4)) << 32);
}

}  // namespace common

#pragma once
// What every reader of zip files here needs to know of the format: the record signatures, the fixed
// sizes of the records, and the bits and methods they look at.

#include <cstddef>
#include <cstdint>

namespace common::zip {

inline constexpr std::uint32_t localHeaderSignature = 0x04034b50;
inline constexpr std::uint32_t directoryRecordSignature = 0x02014b50;
inline constexpr std::uint32_t endRecordSignature = 0x06054b50;
inline constexpr std::uint32_t zip64EndRecordSignature = 0x06064b50;
inline constexpr std::uint32_t zip64LocatorSignature = 0x07064b50;

inline constexpr std::size_t localHeaderSize = 30;
inline constexpr std::size_t directoryRecordSize = 46;
inline constexpr std::size_t endRecordSize = 22;

// General purpose bit 11: the name and comment are UTF-8.
inline constexpr std::uint16_t nameIsUtf8Flag = 0x0800;

inline constexpr unsigned storedMethod = 0;
inline constexpr unsigned deflatedMethod = 8;
inline constexpr unsigned deflate64Method = 9;
inline constexpr unsigned aesMethod = 99;  // WinZip AES: the real method is in the 0x9901 extra field

}  // namespace common::zip

#pragma once
// What both programs need to know of the RAR format: signatures, the header fields they read, and
// how the volumes of a multi-volume set are named.
//
// Volume names: "x.part1.rar", "x.part2.rar" … (any number of digits, the same width throughout),
// or the older "x.rar", "x.r00", "x.r01" … "x.r99", "x.s00" … "x.z99".

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace common::rar {

inline constexpr std::array<unsigned char, 7> rar4Signature = {'R', 'a', 'r', '!', 0x1a, 0x07, 0x00};
inline constexpr std::array<unsigned char, 8> rar5Signature = {'R', 'a', 'r', '!', 0x1a, 0x07, 0x01, 0x00};

// RAR 1.5 to 4: every block starts with CRC16, type, flags (16 bits), size (16 bits).
namespace rar4 {
inline constexpr unsigned mainHeader = 0x73;
inline constexpr unsigned fileHeader = 0x74;
inline constexpr unsigned endOfArchive = 0x7b;
inline constexpr unsigned longBlock = 0x8000;  // block flag: a data size follows the header
inline constexpr unsigned mainIsVolume = 0x0001;
inline constexpr unsigned mainEncryptedHeaders = 0x0080;
inline constexpr unsigned mainIsFirstVolume = 0x0100;  // set by RAR 3.0 and later only
inline constexpr unsigned fileEncrypted = 0x0004;
inline constexpr unsigned fileLarge = 0x0100;        // 64-bit sizes follow
inline constexpr unsigned fileUnicodeName = 0x0200;  // the name is Unicode, not the 8-bit code page
inline constexpr unsigned endNextVolume = 0x0001;
inline constexpr unsigned hostUnix = 3;
}  // namespace rar4

// RAR 5: CRC32, then variable-length integers: size, type, header flags, [extra size], [data size].
namespace rar5 {
inline constexpr std::uint64_t mainHeader = 1;
inline constexpr std::uint64_t endOfArchive = 5;
inline constexpr std::uint64_t headerHasExtraArea = 0x0001;
inline constexpr std::uint64_t headerHasDataArea = 0x0002;
inline constexpr std::uint64_t mainIsVolume = 0x0001;
inline constexpr std::uint64_t mainHasVolumeNumber = 0x0002;  // only volumes after the first carry one
inline constexpr std::uint64_t endNextVolume = 0x0001;
}  // namespace rar5

// "x.part07.rar" → prefix "x.part", digits "07", suffix ".rar" (letter case kept).
struct PartName {
    std::string prefix;
    std::string digits;
    std::string suffix;
};

// The parts of a name (or of a path's last component) in the "x.partN.rar" scheme.
std::optional<PartName> splitPartName(std::string_view name);

// The first volume of the set that the volume at path belongs to, in the same folder:
// "x.part2.rar" gives "x.part1.rar", "x.part0003.rar" gives "x.part0001.rar" (same digit count),
// "x.r00" / "x.s12" give "x.rar". nullopt when the name follows neither scheme.
std::optional<std::string> firstVolumeName(const std::string& path);

// The name of the volume that comes step volumes (step ≥ 1) after firstName, in firstName's scheme
// and letter case: "x.part1.rar", 2 gives "x.part3.rar"; "x.rar", 1 gives "x.r00", 101 gives
// "x.s00". nullopt when firstName ends in neither ".rar" scheme or the old scheme's names run out.
std::optional<std::string> laterVolumeName(const std::string& firstName, unsigned step);

}  // namespace common::rar

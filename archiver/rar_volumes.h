#pragma once
// Names of the volumes of a multi-volume RAR set.

#include <optional>
#include <string>

namespace archiver {

// The name of the first volume of the set that the volume at path belongs to, in the same folder:
// "x.part2.rar" gives "x.part1.rar", "x.part0003.rar" gives "x.part0001.rar" (same digit count),
// "x.r00" / "x.s12" give "x.rar". nullopt when the name follows neither scheme.
std::optional<std::string> firstRarVolumeName(const std::string& path);

}  // namespace archiver

#pragma once
// Multi-volume RAR sets as the pass once asked about them, one question at a time; the sets
// themselves are recognised in common/split_sets.h, which the pass asks once per archive.
//
// Names: "x.part1.rar", "x.part2.rar" … (any number of digits, same width throughout), or the older
// "x.rar", "x.r00", "x.r01" … "x.r99", "x.s00" …. The archive's own main header decides whether a
// file is a volume at all and whether it is the first one, so a plain archive that happens to be
// called "notes.part2.rar" is still handled on its own.

#include <string>
#include <vector>

enum class VolumeRole {
    single,       // not part of a multi-volume set (or not readable as RAR: the archiver decides)
    firstVolume,  // the volume to run the archiver on
    laterVolume,  // handled together with its first volume, never on its own
};

// Role of the file folder + "/" + name; only names ending in ".rar" can be volumes here.
VolumeRole rarVolumeRole(const std::string& folder, const std::string& name);

// The names of the volumes after firstName that are present in folder, in order, stopping at the
// first one that is missing.
std::vector<std::string> laterVolumeNames(const std::string& folder, const std::string& firstName);

// False when the file folder + "/" + lastVolumeName ends with an end-of-archive block saying that
// another volume follows: the set is not all there yet (a download of the next part has not begun).
// True otherwise, also when no end block can be found (the archiver then decides).
bool volumeSaysItIsLast(const std::string& folder, const std::string& lastVolumeName);

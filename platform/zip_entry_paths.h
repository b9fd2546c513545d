#pragma once
// Where a ZIP entry belongs inside the destination of unzipToFolder (internal to the platform
// library), the same on every system.

#include <string>
#include <string_view>
#include <vector>

// The entry's name as UTF-8. Names not marked as UTF-8 (general purpose flag bit 11) were written
// in the code page of the Windows machine that made the archive, which for this program's users is
// CP936.
std::string entryNameAsUtf8(const std::string& raw, unsigned long flags);

struct EntryPath {
    std::vector<std::string> components;  // inside the destination, without "." or ".."
    bool valid = false;                   // false: absolute, or climbing out of the destination
};

// Splits an entry name at "/" and at "\" (both separate folders where the archive was meant to be
// unpacked) and resolves "." and "..". A name that is absolute, carries a drive letter, or climbs
// above the destination has no place inside it.
EntryPath resolveEntryName(std::string_view name);

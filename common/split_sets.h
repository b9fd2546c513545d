#pragma once
// Archives split into parts other than RAR volume sets. The window program handles a set as one unit
// (the archiver runs once, on the part named below, and every part is filed away together); the
// archiver reads the parts in order as one archive.
//
//   x.7z.001, x.7z.002, …      7-Zip's split (the parts are cut from one .7z file)
//   x.zip.001, x.zip.002, …    the same for a zip
//   x.z01, x.z02, …, x.zip     a spanned zip (zip -s): x.zip, the last part, holds the directory
//
// A ".001" of any other kind is no archive of ours and is left alone.

#include <optional>
#include <string>
#include <vector>

namespace common {

struct SplitSet {
    bool spanned = false;                 // x.z01 … x.zip: the other parts come before the named one
    std::vector<std::string> otherParts;  // the other parts present, in order
    bool complete = false;                // every part is there (as far as the archive tells)
};

// The set that folder/name stands for (x.7z.001, x.zip.001, or the x.zip of a spanned zip), or
// nothing when name stands for none of the sets above.
std::optional<SplitSet> splitSetOf(const std::string& folder, const std::string& name);

// Every part of the set in reading order: the named part first, or last for a spanned zip.
std::vector<std::string> partsInReadingOrder(const std::string& name, const SplitSet& set);

}  // namespace common

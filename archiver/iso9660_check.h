#pragma once
// An ISO 9660 image is walked here before libarchive sees it. libarchive 3.6.2 trusts the image's
// structure: a file whose data starts at the image's first block sends it back to the start, where
// it reads the directories again and again; a Rock Ridge continuation area that names itself, or
// two that name each other, keep it busy for ever (3.7.4, which the archiver carries, as well).
// Images whose structure could do such things are refused; for the others the walk gives bounds
// that no honest reading of the image can pass, which the reader enforces.

#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace archiver {

struct IsoBounds {
    std::uint64_t entries = 0;  // directory records (files, folders, links) in the larger tree
    // The primary tree carries System Use entries (Rock Ridge): whole POSIX names, modes and links.
    bool rockRidge = false;
    std::uint64_t primaryEntries = 0;  // directory records in the primary tree
    std::uint64_t bytes = 0;           // file data those records declare (zisofs files: their full size)
    // Where files' data starts (byte offset in the image) → their size, for data that every record
    // naming it stores as plain bytes: no Rock Ridge ZF entry, the same size everywhere.
    std::map<std::uint64_t, std::uint64_t> plainFiles;
    // Where the data of zisofs files (a ZF entry in some record) starts.
    std::set<std::uint64_t> zisofsFiles;
};

// Walks the volume descriptors, the primary and Joliet directory trees and every Rock Ridge
// continuation area. False, with the reason in problem, when the image must be refused:
//   - no primary volume descriptor, or no end to the volume descriptors;
//   - a logical block size other than 2048 bytes;
//   - a folder listed twice, or folders sharing blocks (directory loops, repeated trees);
//   - a folder or a file's data over the system area and volume descriptors;
//   - a file's data over a folder's records;
//   - a continuation area outside the image, over the volume descriptors, over another
//     continuation area (a loop: the area was read before), or in chains over 32 long.
// Parts of the image that lie beyond its end are left for libarchive, which reports them.
bool checkIsoImage(int imageFd, IsoBounds& bounds, std::string& problem);

}  // namespace archiver

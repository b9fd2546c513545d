#pragma once
// Archives split into parts. The window program handles a set as one unit (the archiver runs once,
// on the part that stands for the set, and every part is filed away together); the archiver reads
// the parts in order as one archive. Every kind of set is recognised here, and only here:
//
//   x.part1.rar, x.part2.rar, …   RAR volumes (any number of digits, the same width throughout)
//   x.rar, x.r00, x.r01, …        RAR volumes under the older names (… x.r99, x.s00 …)
//   x.7z.001, x.7z.002, …         7-Zip's split (the parts are cut from one .7z file)
//   x.zip.001, x.zip.002, …       the same for a zip
//   x.z01, x.z02, …, x.zip        a spanned zip (zip -s): x.zip, the last part, holds the directory
//
// A RAR file's own main header decides whether it is a volume at all and whether it is the first,
// so a plain archive called "notes.part2.rar" stands alone; a zip is spanned only when its directory
// says so. A ".001" of any other kind is no archive of ours and is left alone.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace common {

// How the sets look at the folder that holds them. The window program hands in one that keeps each
// file's status for its later checks; FileSystemFolder serves everyone else.
class FolderView {
public:
    virtual ~FolderView() = default;
    // The size of the file name in the folder when it is a regular file (a final link followed);
    // nothing when it is missing, a folder or anything else.
    virtual std::optional<std::uint64_t> regularFileSize(const std::string& name) = 0;
    // Up to size bytes of name from offset: fewer at its end, none when it cannot be read.
    virtual std::string readAt(const std::string& name, std::uint64_t offset, std::size_t size) = 0;
};

// The folder as the standard library sees it. Names and folder are UTF-8.
class FileSystemFolder : public FolderView {
public:
    explicit FileSystemFolder(std::string folder) : folder_(std::move(folder)) {}
    std::optional<std::uint64_t> regularFileSize(const std::string& name) override;
    std::string readAt(const std::string& name, std::uint64_t offset, std::size_t size) override;
    const std::string& folder() const { return folder_; }

private:
    std::string folder_;
};

enum class SetKind {
    none,           // a single archive, or nothing of ours
    rarVolumes,     // x.part1.rar … or x.rar, x.r00 …
    sevenZipParts,  // x.7z.001 …
    zipParts,       // x.zip.001 …
    spannedZip,     // x.z01 … x.zip
};

enum class PartRole {
    single,     // no part of a set (or not readable as one: the archiver decides)
    first,      // the part that stands for the set: the archiver runs on it (x.zip for a spanned zip)
    laterPart,  // handled together with the first part, never on its own
};

struct ArchiveSet {
    SetKind kind = SetKind::none;
    PartRole role = PartRole::single;
    // The part that stands for the set: the name itself for a first part, the one it belongs to for
    // a later part (whether or not it is there); empty for a single archive and for a later RAR
    // volume whose name leads to no first (a plain "x.rar" whose header says it comes later).
    std::string firstPart;
    // Every part present, in reading order, up to the first one missing (firstPart is among them;
    // a spanned zip's x.zip comes last). Empty for a single archive and when the first is missing.
    std::vector<std::string> parts;
    // Every part is there, as far as the parts tell:
    //   RAR volumes: the last volume present has no "another volume follows" in its end block
    //                (or no end block that can be read: the archiver decides);
    //   7z parts:    together they are as long as the first part's start header says (a first part
    //                that is no 7z counts as complete: the archiver decides);
    //   zip parts:   the last part present holds an end-of-central-directory record;
    //   spanned zip: x.z01 up to the disk number in x.zip's directory are all there.
    // True for a single archive; false for a later part whose first part is missing.
    bool complete = true;

    // The parts other than firstPart, in reading order: what is filed away with it.
    std::vector<std::string> otherParts() const;
};

// Which set, if any, name in folder belongs to and in what role, with the parts present. Each file
// is looked at through folder; a RAR file's header and end are read at most once each.
ArchiveSet archiveSetOf(FolderView& folder, const std::string& name);

// RAR volume sets piece by piece, by name and end block alone, whatever the headers say.
// The volumes after firstName that are present, in order, up to the first one missing.
std::vector<std::string> rarVolumesAfter(FolderView& folder, const std::string& firstName);
// False when the volume name ends with an end-of-archive block saying that another volume follows
// (the set is not all there yet); true otherwise, also when no end block can be found.
bool rarVolumeIsLast(FolderView& folder, const std::string& name);

// Sets other than RAR volumes, for the archiver, which reads RAR volumes through the unrar library.
struct SplitSet {
    bool spanned = false;                 // x.z01 … x.zip: the other parts come before the named one
    std::vector<std::string> otherParts;  // the other parts present, in order
    bool complete = false;                // every part is there (as far as the archive tells)
};

// The set that folder/name stands for (x.7z.001, x.zip.001, or the x.zip of a spanned zip), or
// nothing when name stands for none of those sets.
std::optional<SplitSet> splitSetOf(const std::string& folder, const std::string& name);

// Every part of the set in reading order: the named part first, or last for a spanned zip.
std::vector<std::string> partsInReadingOrder(const std::string& name, const SplitSet& set);

}  // namespace common

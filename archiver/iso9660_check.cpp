/*
 * Checks an ISO 9660 image before it is read, and records what the reading may expect. ImageWalk
 * first reads the volume descriptors to find the primary root and the first Joliet root. It then
 * walks each tree breadth first through its directory records, following Rock Ridge SUSP entries
 * and their continuation areas, and collects every folder and file extent. Last, it checks that
 * folders do not share blocks and that no file data lies over descriptors or folder records. The
 * steps must run in that order: later ones rely on descriptorsEnd_, the roots and the sorted
 * folders_. The first refusal stores its reason in problem_ and ends the walk. On success,
 * IsoBounds carries the entry and byte counts, whether the primary tree has Rock Ridge, and which
 * file data is plain or zisofs.
 */
#include "archiver/iso9660_check.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <map>
#include <optional>
#include <unordered_set>
#include <vector>

#include "archiver/file_system.h"
#include "common/byte_order.h"
#include "common/unique_fd.h"

namespace archiver {

namespace {

using common::littleEndian16;
using common::littleEndian32;

// readDescriptors refuses any logical block size other than this.
constexpr std::uint64_t blockSize = 2048;
constexpr std::uint64_t firstDescriptorBlock = 16;  // blocks 0 to 15 are the system area
// libarchive looks no further for the end of the descriptors than what it reads ahead (1 MiB).
constexpr unsigned mostDescriptors = 512;
// A Rock Ridge name (255 bytes) or link target (4 KiB) needs a few continuation areas at most.
constexpr unsigned longestContinuationChain = 32;

// Directory record fields (ECMA-119 9.1).
constexpr std::size_t recordLengthAt = 0;
constexpr std::size_t extentAt = 2;
constexpr std::size_t dataLengthAt = 10;
constexpr std::size_t flagsAt = 25;
constexpr std::size_t nameLengthAt = 32;
constexpr std::size_t nameAt = 33;
// The fixed part of a record (33 bytes) plus a one-byte name.
constexpr std::size_t smallestRecord = 34;
constexpr unsigned char directoryFlag = 0x02;

// Example: 1 becomes 2048, 2048 stays 2048, 0 stays 0.
std::uint64_t roundUpToBlock(std::uint64_t size)
{
    return (size + blockSize - 1) / blockSize * blockSize;
}

// A stretch of the image: a folder's records or a file's data.
struct Extent {
    std::uint64_t start = 0;
    // One past the last byte: start plus the stated data length, not rounded to a block.
    std::uint64_t end = 0;
    // Byte offset of that record, which nameOf reads back for messages.
    std::uint64_t record = 0;  // where the directory record that names it is
    bool joliet = false;
};

// What the System Use entries of one record say.
struct RecordFacts {
    bool childLink = false;        // Rock Ridge CL: a placeholder for a relocated folder
    std::uint64_t zisofsSize = 0;  // ZF: the size of the data once uncompressed
    // Counted over every continuation a record leads to, nested ones included.
    unsigned continuationsFollowed = 0;
};

struct Tree {
    bool joliet = false;
    bool susp = false;  // the root's "." record starts with SP: every record carries SUSP entries
    // The skip count from SP: bytes passed over at the start of each later record's System Use
    // area.
    unsigned suspSkip = 0;
    std::uint64_t entries = 0;
    std::uint64_t bytes = 0;
};

// The name of a directory record, for messages: ISO 9660 d-characters, or Joliet's UCS-2.
std::string recordName(const unsigned char* record, std::size_t available, bool joliet)
{
    // Too short to hold a name length byte.
    if (available < nameAt)
        return "?";
    // Clamped so a name is never read past the bytes that were actually loaded.
    const std::size_t length = std::min<std::size_t>(record[nameLengthAt], available - nameAt);
    const unsigned char* name = record + nameAt;
    if (length == 1 && name[0] == 0)
        return "\"/\"";  // the root's own record
    std::string shown;
    if (joliet) {
        // Joliet stores big-endian UCS-2, two bytes a character, shown as UTF-8. For example
        // 0x00E9 becomes C3 A9. A trailing odd byte is dropped.
        for (std::size_t i = 0; i + 1 < length; i += 2) {
            const unsigned code = (name[i] << 8) | name[i + 1];
            if (code < 0x80) {
                shown += static_cast<char>(code);
            } else if (code < 0x800) {
                shown += static_cast<char>(0xC0 | (code >> 6));
                shown += static_cast<char>(0x80 | (code & 0x3F));
            } else {
                shown += static_cast<char>(0xE0 | (code >> 12));
                shown += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
                shown += static_cast<char>(0x80 | (code & 0x3F));
            }
        }
    } else {
        shown.assign(reinterpret_cast<const char*>(name), length);
    }
    // Drops a version suffix of ";1" only: "README.TXT;1" is shown as "README.TXT", while other
    // versions stay.
    if (shown.size() > 2 && shown.compare(shown.size() - 2, 2, ";1") == 0)
        shown.resize(shown.size() - 2);
    // Control bytes become '?' so a message stays on one line.
    for (char& c : shown) {
        if (static_cast<unsigned char>(c) < 0x20)
            c = '?';
    }
    return "\"" + shown + "\"";
}

class ImageWalk {
public:
    ImageWalk(int fd, std::uint64_t imageSize) : fd_(fd), imageSize_(imageSize) {}

    bool run(IsoBounds& bounds, std::string& problem)
    {
        // Short-circuits at the first step that refuses.
        const bool accepted = readDescriptors() && walkTrees() && checkFolders() && checkFiles();
        if (!accepted) {
            problem = problem_;
            return false;
        }
        // Sizes may disagree only once a later record is seen, so conflicting data is dropped from
        // plainFiles after the whole walk.
        for (const std::uint64_t start : conflictingSizes_)
            bounds_.plainFiles.erase(start);
        bounds = bounds_;
        return true;
    }

private:
    bool refuse(std::string reason)
    {
        problem_ = std::move(reason);
        return false;
    }

    bool readBlock(std::uint64_t block, std::array<unsigned char, blockSize>& out) const
    {
        // Only whole blocks inside the image can be read; a partial last block counts as past the
        // end.
        return block < imageSize_ / blockSize && common::readExactlyAt(fd_, block * blockSize, out.data(), blockSize);
    }

    std::string nameOf(std::uint64_t recordOffset, bool joliet) const
    {
        // A record's length is one byte, so 256 bytes hold any record.
        std::array<unsigned char, 256> record{};
        if (recordOffset >= imageSize_)
            return "?";
        // Near the end of the image only the bytes that are there are read.
        const std::size_t available =
            static_cast<std::size_t>(std::min<std::uint64_t>(record.size(), imageSize_ - recordOffset));
        if (!common::readExactlyAt(fd_, recordOffset, record.data(), available))
            return "?";
        return recordName(record.data(), available, joliet);
    }

    bool readDescriptors()
    {
        std::array<unsigned char, blockSize> descriptor{};
        // The descriptors start at block 16 and end at a type 255 terminator. A terminator at
        // block 18 puts descriptorsEnd_ at 19 × 2048 = 38912.
        for (unsigned i = 0; i < mostDescriptors; ++i) {
            const std::uint64_t block = firstDescriptorBlock + i;
            if (!readBlock(block, descriptor))
                return refuse("the volume descriptors run past the end of the image");
            // Every descriptor must carry "CD001" from byte 1.
            if (std::memcmp(descriptor.data() + 1, "CD001", 5) != 0)
                return refuse("volume descriptor " + std::to_string(i + 1) + " is damaged");
            const unsigned type = descriptor[0];
            if (type == 255) {
                descriptorsEnd_ = (block + 1) * blockSize;
                if (!primary_)
                    return refuse("the image has no primary volume descriptor");
                return true;
            }
            // Only the first primary and the first Joliet descriptor are used; any later ones are
            // skipped without a check.
            const bool isPrimary = type == 1 && !primary_;
            // Joliet: a supplementary descriptor whose escape sequence names UCS-2 level 1, 2 or 3.
            const unsigned char* escape = descriptor.data() + 88;
            const bool isJoliet = type == 2 && !joliet_ && escape[0] == '%' && escape[1] == '/' &&
                                  (escape[2] == '@' || escape[2] == 'C' || escape[2] == 'E');
            if (!isPrimary && !isJoliet)
                continue;
            // The logical block size field is read from byte 128.
            if (littleEndian16(descriptor.data() + 128) != blockSize)
                return refuse("a logical block size of " + std::to_string(littleEndian16(descriptor.data() + 128)) +
                              " bytes is not supported (only 2048)");
            // The root's directory record is embedded at byte 156 of the descriptor. Its extent
            // points there, so nameOf shows the root as "/".
            const unsigned char* root = descriptor.data() + 156;
            const Extent rootExtent{littleEndian32(root + extentAt) * blockSize,
                                    littleEndian32(root + extentAt) * blockSize + littleEndian32(root + dataLengthAt),
                                    block * blockSize + 156, isJoliet};
            (isPrimary ? primary_ : joliet_) = rootExtent;
        }
        return refuse("the volume descriptors do not end");
    }

    bool walkTrees()
    {
        Tree primaryTree;
        if (!walkTree(*primary_, primaryTree))
            return false;
        Tree jolietTree;
        jolietTree.joliet = true;
        if (joliet_ && !walkTree(*joliet_, jolietTree))
            return false;
        // Entries and bytes are the larger of the two trees; the primary tree's own entry count is
        // kept as well.
        bounds_.entries = std::max(primaryTree.entries, jolietTree.entries);
        // True when the primary root's "." record starts with an SP entry.
        bounds_.rockRidge = primaryTree.susp;
        bounds_.primaryEntries = primaryTree.entries;
        bounds_.bytes = std::max(primaryTree.bytes, jolietTree.bytes);
        return true;
    }

    // Notes a folder before its records are read; false when it must be refused.
    bool addFolder(const Extent& folder, std::deque<Extent>& queue)
    {
        if (folder.start < descriptorsEnd_)
            return refuse("the folder " + nameOf(folder.record, folder.joliet) +
                          " lies over the volume descriptors at the start of the image");
        // visitedFolders_ is shared by both trees, so a Joliet folder that starts where a primary
        // folder starts is refused too.
        if (!visitedFolders_.insert(folder.start).second)
            return refuse("the folder " + nameOf(folder.record, folder.joliet) +
                          " is listed twice (a loop or a repeated tree)");
        folders_.push_back(folder);
        queue.push_back(folder);
        return true;
    }

    bool walkTree(const Extent& root, Tree& tree)
    {
        std::deque<Extent> queue;
        if (!addFolder(root, queue))
            return false;
        // Only the first folder taken from the queue is the root, so only its first record can be
        // the root's ".".
        bool atRoot = true;
        std::array<unsigned char, blockSize> block{};
        while (!queue.empty()) {
            const Extent folder = queue.front();
            queue.pop_front();
            // Folder records are read in whole blocks, so the end check uses the rounded length.
            const std::uint64_t length = roundUpToBlock(folder.end - folder.start);
            // libarchive reads a folder whole into memory, as large as its record says: a few
            // bytes of image could otherwise make it ask for 4 GiB.
            if (folder.start + length > imageSize_)
                return refuse("the folder " + nameOf(folder.record, folder.joliet) +
                              " runs past the end of the image (" + std::to_string(folder.end - folder.start) +
                              " bytes stated)");
            for (std::uint64_t offset = 0; offset < length; offset += blockSize) {
                // A block that cannot be read ends this folder's records without a refusal.
                if (!readBlock((folder.start + offset) / blockSize, block))
                    break;
                // As libarchive reads a folder block: records up to a zero length byte.
                std::size_t at = 0;
                // Records never cross a block. Reading stops at a zero length byte, when too few
                // bytes remain for a name, or when a record would run past the block.
                while (at < blockSize && blockSize - at > nameAt && block[at] != 0 && block[at] <= blockSize - at) {
                    const std::size_t recordLength = block[at + recordLengthAt];
                    const std::size_t nameLength = block[at + nameLengthAt];
                    // A record shorter than 34 bytes, with an empty name, or with a name past its
                    // own length ends the folder's read.
                    if (recordLength < smallestRecord || nameLength == 0 || nameLength > recordLength - nameAt)
                        break;  // libarchive stops the whole read here
                    const std::uint64_t recordOffset = folder.start + offset + at;
                    // rootDot holds only for the very first record of the root's first block.
                    if (!readRecord(&block[at], recordLength, recordOffset, atRoot && offset == 0 && at == 0, tree,
                                    queue))
                        return false;
                    at += recordLength;
                }
            }
            atRoot = false;
        }
        return true;
    }

    bool readRecord(const unsigned char* record, std::size_t length, std::uint64_t recordOffset, bool rootDot,
                    Tree& tree, std::deque<Extent>& queue)
    {
        const std::size_t nameLength = record[nameLengthAt];
        // Name bytes 0 and 1 are "." and "..".
        const bool dot = nameLength == 1 && (record[nameAt] == 0 || record[nameAt] == 1);
        // libarchive reads the root's own "." record and skips every other "." and "..".
        if (dot && !(rootDot && record[nameAt] == 0))
            return true;
        // The System Use area follows the name, after a pad byte when the name length is even.
        // With a 10-byte name it starts at 33 + 10 + 1 = 44.
        std::size_t systemUse = nameAt + nameLength + (nameLength % 2 == 0 ? 1 : 0);
        if (dot) {
            // Needs all 7 bytes of SP: the signature, length 7, version 1, and the two check
            // bytes. The seventh byte is the skip count.
            if (systemUse + 7 <= length && std::memcmp(record + systemUse, "SP\x07\x01\xbe\xef", 6) == 0) {
                tree.susp = true;
                tree.suspSkip = record[systemUse + 6];
                systemUse += 7;
            }
        } else if (tree.susp) {
            // Records other than the root's "." skip the count SP gave.
            systemUse += tree.suspSkip;
        }
        RecordFacts facts;
        if (systemUse < length && !readSystemUse(record + systemUse, record + length, recordOffset, tree, facts))
            return false;
        // The root's "." is read for its SUSP entries only; it is not counted as an entry.
        if (dot)
            return true;

        ++tree.entries;
        // Widened before multiplying, so a 32-bit block number times 2048 cannot overflow.
        const std::uint64_t start = std::uint64_t{littleEndian32(record + extentAt)} * blockSize;
        const std::uint64_t size = littleEndian32(record + dataLengthAt);
        const Extent extent{start, start + size, recordOffset, tree.joliet};
        // Folders are queued for the walk and add nothing to the byte count.
        if (record[flagsAt] & directoryFlag)
            return addFolder(extent, queue);
        // A Rock Ridge CL record stands for a relocated folder; libarchive reads no data for it.
        if (facts.childLink)
            return true;
        // Counts the larger of the stored and the uncompressed size.
        tree.bytes += std::max<std::uint64_t>(size, facts.zisofsSize);
        // Empty files have no data to place or to check.
        if (size > 0) {
            files_.push_back(extent);
            noteFileData(start, size, facts.zisofsSize != 0);
        }
        return true;
    }

    // Data named by several records (the primary and Joliet trees, hard links) is plain only when
    // none of them marks it as zisofs (Joliet records carry no Rock Ridge entries) and all agree
    // on its size.
    void noteFileData(std::uint64_t start, std::uint64_t size, bool zisofs)
    {
        // Once any record marks this data as zisofs, it stays zisofs and never counts as plain
        // again.
        if (zisofs || bounds_.zisofsFiles.count(start) != 0) {
            bounds_.zisofsFiles.insert(start);
            bounds_.plainFiles.erase(start);
            return;
        }
        // The first record sets the size; a later record with a different size marks a conflict.
        const auto [known, added] = bounds_.plainFiles.emplace(start, size);
        if (!added && known->second != size)
            conflictingSizes_.insert(start);
    }

    // The SUSP entries from begin to end, as libarchive's Rock Ridge parser walks them.
    bool readSystemUse(const unsigned char* begin, const unsigned char* end, std::uint64_t recordOffset,
                       const Tree& tree, RecordFacts& facts)
    {
        // Walks while at least 4 bytes remain, the signature is two capital letters, and the entry
        // length is at least 4 and fits. Anything else ends the walk.
        for (const unsigned char* p = begin;
             end - p >= 4 && p[0] >= 'A' && p[0] <= 'Z' && p[1] >= 'A' && p[1] <= 'Z' && p[2] >= 4 && p[2] <= end - p;
             p += p[2]) {
            const unsigned char* data = p + 4;
            const unsigned dataLength = p[2] - 4u;
            const unsigned version = p[3];
            // CE holds three both-endian 32-bit fields: block, offset and length. Their
            // little-endian halves sit at bytes 0, 8 and 16.
            if (p[0] == 'C' && p[1] == 'E' && version == 1 && dataLength == 24) {
                if (!followContinuation(littleEndian32(data), littleEndian32(data + 8), littleEndian32(data + 16),
                                        recordOffset, tree, facts))
                    return false;
            } else if (p[0] == 'C' && p[1] == 'L' && version == 1 && dataLength == 8) {
                facts.childLink = true;
            } else if (p[0] == 'Z' && p[1] == 'F' && version == 1 && dataLength == 12 && data[0] == 'p' &&
                       data[1] == 'z' && data[3] >= 15 && data[3] <= 17) {
                facts.zisofsSize = littleEndian32(data + 4);
            } else if (p[0] == 'S' && p[1] == 'T' && version == 1 && dataLength == 0) {
                return true;
            }
        }
        return true;
    }

    bool followContinuation(std::uint64_t block, std::uint64_t offset, std::uint64_t length, std::uint64_t recordOffset,
                            const Tree& tree, RecordFacts& facts)
    {
        auto refuseArea = [&](const std::string& what) {
            return refuse("a Rock Ridge continuation area of " + nameOf(recordOffset, tree.joliet) + " " + what +
                          " (block " + std::to_string(block) + ", offset " + std::to_string(offset) + ", " +
                          std::to_string(length) + " bytes)");
        };
        // The cap also bounds the recursion through readSystemUse.
        if (++facts.continuationsFollowed > longestContinuationChain)
            return refuse("the Rock Ridge entries of " + nameOf(recordOffset, tree.joliet) +
                          " continue over more than " + std::to_string(longestContinuationChain) + " areas");
        // Example: block 20, offset 100, length 50 gives bytes 41060 to 41110.
        const std::uint64_t start = block * blockSize + offset;
        const std::uint64_t end = start + length;
        // Keeping the area inside one block also keeps the read within the blockSize buffer below.
        if (offset + length > blockSize)
            return refuseArea("runs past its block");
        if (end > imageSize_)
            return refuseArea("lies outside the image");
        if (start < descriptorsEnd_)
            return refuseArea("lies over the volume descriptors");
        if (length == 0)
            return true;
        // An area read before: a chain that loops back, or records sharing their continuation.
        auto next = continuations_.lower_bound(start);
        const bool overlapsNext = next != continuations_.end() && next->first < end;
        const bool overlapsPrevious = next != continuations_.begin() && std::prev(next)->second > start;
        if (overlapsNext || overlapsPrevious)
            return refuseArea("points back into an area already read");
        continuations_.emplace(start, end);
        std::array<unsigned char, blockSize> area{};
        if (!common::readExactlyAt(fd_, start, area.data(), static_cast<std::size_t>(length)))
            return refuseArea("cannot be read");
        return readSystemUse(area.data(), area.data() + length, recordOffset, tree, facts);
    }

    // Folders must not share blocks (a folder listed twice was refused on the way).
    bool checkFolders()
    {
        // Sorted by start: the neighbour check here and the lower_bound in checkFiles rely on this
        // order.
        std::sort(folders_.begin(), folders_.end(), [](const Extent& a, const Extent& b) { return a.start < b.start; });
        for (std::size_t i = 1; i < folders_.size(); ++i) {
            const Extent& before = folders_[i - 1];
            // Compares each folder's block-rounded end with the next folder's start. A folder at
            // 40960 of 3000 bytes covers up to 45056.
            if (before.start + roundUpToBlock(before.end - before.start) > folders_[i].start)
                return refuse("the folders " + nameOf(before.record, before.joliet) + " and " +
                              nameOf(folders_[i].record, folders_[i].joliet) + " share blocks");
        }
        return true;
    }

    // A file's data must lie after the volume descriptors and off every folder's records.
    bool checkFiles()
    {
        for (const Extent& file : files_) {
            if (file.start < descriptorsEnd_)
                return refuse("the data of " + nameOf(file.record, file.joliet) +
                              " lies over the system area and volume descriptors (from byte " +
                              std::to_string(file.start) + ", " + std::to_string(file.end - file.start) + " bytes)");
            // The first folder that starts at or after the file's data.
            auto after = std::lower_bound(folders_.begin(), folders_.end(), file.start,
                                          [](const Extent& folder, std::uint64_t at) { return folder.start < at; });
            const Extent* hit = nullptr;
            // That folder is hit when it starts before the file ends and has a nonzero size.
            if (after != folders_.end() && after->start < file.end && after->end > after->start)
                hit = &*after;
            // The folder before is hit when its rounded end passes the file's start. It replaces a
            // hit found after.
            if (after != folders_.begin()) {
                const Extent& before = *std::prev(after);
                if (before.start + roundUpToBlock(before.end - before.start) > file.start)
                    hit = &before;
            }
            if (hit)
                return refuse("the data of " + nameOf(file.record, file.joliet) +
                              " lies over the records of the folder " + nameOf(hit->record, hit->joliet));
        }
        return true;
    }

    int fd_;
    std::uint64_t imageSize_;
    std::uint64_t descriptorsEnd_ = 0;
    std::optional<Extent> primary_;
    std::optional<Extent> joliet_;
    std::unordered_set<std::uint64_t> visitedFolders_;
    std::vector<Extent> folders_;
    std::vector<Extent> files_;
    std::map<std::uint64_t, std::uint64_t> continuations_;  // start -> end of every area read
    IsoBounds bounds_;
    std::set<std::uint64_t> conflictingSizes_;  // file data that records give different sizes
    std::string problem_;
};

}  // namespace

bool checkIsoImage(int imageFd, IsoBounds& bounds, std::string& problem)
{
    FileStatus status;
    // The image size from statOf bounds every read of the walk.
    if (!statOf(imageFd, status)) {
        problem = "the image cannot be read";
        return false;
    }
    ImageWalk walk(imageFd, status.size);
    return walk.run(bounds, problem);
}

}  // namespace archiver

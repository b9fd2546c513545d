#pragma once
// Walking the blocks of a RAR 1.5-4 volume without the unrar library, for the few facts that the
// library does not hand out: a Unix link's stored target, and whether a name was stored as Unicode.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "common/unique_fd.h"

namespace archiver {

// The fixed fields of one file header, as stored.
struct Rar4FileHeader {
    std::uint64_t position = 0;  // of the block in the volume
    std::uint32_t headSize = 0;  // the header's size, name included
    unsigned flags = 0;
    std::uint64_t dataSize = 0;  // packed bytes after the header
    unsigned host = 0;
    std::uint32_t dataCrc = 0;
    std::uint32_t attributes = 0;
    std::uint64_t namePosition = 0;
    unsigned nameSize = 0;
};

class Rar4Volume {
public:
    explicit Rar4Volume(const std::string& path);

    bool isOpen() const { return fd_.valid(); }
    // Reads exactly length bytes at offset.
    bool read(std::uint64_t offset, void* buffer, std::size_t length) const;
    // Calls onFile with every file header in order until it returns false or the blocks end.
    // False when the blocks cannot be walked to the end: no signature near the start, a damaged
    // block, or headers that are encrypted.
    bool forEachFileHeader(const std::function<bool(const Rar4FileHeader&)>& onFile) const;
    // Whether the main header marks the volume as one of a multi-volume set (known after a walk).
    bool isPartOfSet() const { return partOfSet_; }

private:
    std::optional<std::uint64_t> afterSignature() const;

    common::UniqueFd fd_;
    mutable bool partOfSet_ = false;
};

}  // namespace archiver

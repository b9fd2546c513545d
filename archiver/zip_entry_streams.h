#pragma once
// The two ends of decoding one zip entry ourselves (Deflate64 on the reading thread, every method on
// the decoding threads): its compressed bytes, read from the archive where the central directory
// places them, and the decoded bytes, counted with their CRC-32 on their way to the file so that
// they can be checked against what the central directory says.

#include <zlib.h>

#include <cstddef>
#include <cstdint>

#include "archiver/deflate64.h"
#include "archiver/zip_central_directory.h"

namespace archiver {

// An entry's compressed bytes: from offset, no further than length. Reads at a position of its own
// (common::readAt), so that other readers of the same descriptor are not disturbed.
class ZipEntryBytes final : public InflateInput {
public:
    ZipEntryBytes(int archiveFd, std::uint64_t offset, std::uint64_t length)
        : archiveFd_(archiveFd), offset_(offset), left_(length)
    {
    }
    std::ptrdiff_t read(unsigned char* buffer, std::size_t capacity) override;

private:
    int archiveFd_;
    std::uint64_t offset_;
    std::uint64_t left_;
};

// Hands decoded bytes on to a file (Data: anything with bool write(const void*, std::size_t)),
// counting them and their CRC-32.
template <class Data>
class CheckedZipOutput final : public InflateOutput {
public:
    explicit CheckedZipOutput(Data& data) : data_(data) {}
    bool write(const unsigned char* bytes, std::size_t length) override
    {
        crc_ = ::crc32_z(crc_, bytes, length);
        written_ += length;
        return data_.write(bytes, length);
    }
    // Whether the bytes were as many as the central directory says, with its CRC-32.
    bool matches(const ZipDirectoryEntry& record) const
    {
        return written_ == record.uncompressedSize && static_cast<std::uint32_t>(crc_) == record.crc32;
    }

private:
    Data& data_;
    uLong crc_ = ::crc32(0, nullptr, 0);
    std::uint64_t written_ = 0;
};

}  // namespace archiver

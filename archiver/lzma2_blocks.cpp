#include "archiver/lzma2_blocks.h"

#include <algorithm>
#include <array>
#include <vector>

#include "common/unique_fd.h"

namespace archiver {

namespace {

// The chunk headers are read through a small window of the file: a stream of many small chunks
// costs a read for many of them, one of the usual chunks (up to 64 KiB packed) a read of a page.
class HeaderWindow {
public:
    HeaderWindow(int fd, std::uint64_t end) : fd_(fd), end_(end), bytes_(4096) {}

    // The length bytes at offset (below end), read into header; false when the file has not got them.
    bool read(std::uint64_t offset, std::size_t length, unsigned char* header)
    {
        if (offset > end_ || length > end_ - offset)
            return false;
        if (offset < start_ || offset + length > start_ + held_) {
            const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(bytes_.size(), end_ - offset));
            if (!common::readExactlyAt(fd_, offset, bytes_.data(), wanted))
                return false;
            start_ = offset;
            held_ = wanted;
        }
        std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset - start_), length, header);
        return true;
    }

private:
    int fd_;
    std::uint64_t end_;
    std::vector<unsigned char> bytes_;
    std::uint64_t start_ = 0;
    std::size_t held_ = 0;
};

// An LZMA properties byte: lc + lp at most 4 and pb at most 4, as the decoder takes them.
bool validLzmaProperties(unsigned char properties)
{
    if (properties >= 9 * 5 * 5)
        return false;
    const unsigned lc = properties % 9;
    const unsigned lp = properties / 9 % 5;
    return lc + lp <= 4;
}

}  // namespace

std::optional<std::uint64_t> lzma2Dictionary(unsigned char property)
{
    if (property > 40)
        return std::nullopt;
    if (property == 40)
        return 0xFFFFFFFFu;
    return std::uint64_t{2u | (property & 1u)} << (property / 2 + 11);
}

std::optional<std::vector<Lzma2Block>> findLzma2Blocks(int fd, std::uint64_t fileSize, std::uint64_t packedOffset,
                                                       std::uint64_t packedSize, std::uint64_t unpackedSize)
{
    if (packedOffset > fileSize || packedSize > fileSize - packedOffset || packedSize == 0)
        return std::nullopt;
    HeaderWindow window(fd, packedOffset + packedSize);
    std::vector<Lzma2Block> blocks;
    std::uint64_t at = 0;   // in the packed stream
    std::uint64_t out = 0;  // in what it decodes to
    // The decoder's rule: after a dictionary reset, the first LZMA chunk sets the properties.
    bool needProperties = true;
    for (;;) {
        std::array<unsigned char, 6> header{};
        if (!window.read(packedOffset + at, 1, header.data()))
            return std::nullopt;
        const unsigned control = header[0];
        if (control == 0x00) {
            if (at + 1 != packedSize || out != unpackedSize || blocks.empty())
                return std::nullopt;
            return blocks;
        }
        std::size_t headerSize = 0;
        std::uint64_t packed = 0;
        std::uint64_t unpacked = 0;
        const bool resetsDictionary = control == 0x01 || control >= 0xE0;
        if (resetsDictionary)
            needProperties = true;
        else if (blocks.empty())
            return std::nullopt;  // the first chunk must reset the dictionary
        if (control >= 0x80) {
            headerSize = control >= 0xC0 ? 6 : 5;
            if (!window.read(packedOffset + at, headerSize, header.data()))
                return std::nullopt;
            unpacked = ((std::uint64_t{control} & 0x1F) << 16 | std::uint64_t{header[1]} << 8 | header[2]) + 1;
            packed = (std::uint64_t{header[3]} << 8 | header[4]) + 1;
            if (control >= 0xC0) {
                if (!validLzmaProperties(header[5]))
                    return std::nullopt;
                needProperties = false;
            } else if (needProperties) {
                return std::nullopt;
            }
        } else if (control <= 0x02) {
            headerSize = 3;
            if (!window.read(packedOffset + at, headerSize, header.data()))
                return std::nullopt;
            unpacked = packed = (std::uint64_t{header[1]} << 8 | header[2]) + 1;
        } else {
            return std::nullopt;
        }
        if (headerSize + packed > packedSize - at || unpacked > unpackedSize - out)
            return std::nullopt;
        const bool startsBlock = blocks.empty() || (resetsDictionary && blocks.size() < mostLzma2Blocks &&
                                                    blocks.back().unpackedSize >= leastLzma2Block);
        if (startsBlock)
            blocks.push_back({packedOffset + at, 0, out, 0});
        Lzma2Block& block = blocks.back();
        at += headerSize + packed;
        out += unpacked;
        block.packedSize = packedOffset + at - block.packedOffset;
        block.unpackedSize += unpacked;
    }
}

}  // namespace archiver

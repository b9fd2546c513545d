#pragma once
// The runs of an LZMA2 stream that decode on their own. A chunk that resets the dictionary (control
// byte 0x01, or 0xE0 and above) refers to nothing before it, so the stream from there on up to the
// next such chunk is a block a decoder can begin at. 7-Zip's encoder, writing on several threads,
// makes such blocks (-m0=lzma2:c=SIZE sets their size); a 7z folder of one LZMA2 coder is then
// decoded block by block side by side (seven_zip_block_pool.h).
//
// The chunk headers say each chunk's packed and unpacked sizes, so finding the blocks reads a few
// bytes for each chunk and passes over the rest.

#include <cstdint>
#include <optional>
#include <vector>

namespace archiver {

struct Lzma2Block {
    std::uint64_t packedOffset = 0;    // in the archive file
    std::uint64_t packedSize = 0;      // its chunks, without the stream's end mark
    std::uint64_t unpackedOffset = 0;  // in what the whole stream decodes to
    std::uint64_t unpackedSize = 0;
};

// The dictionary an LZMA2 property byte asks for; nothing when the byte is not a valid one.
std::optional<std::uint64_t> lzma2Dictionary(unsigned char property);

// Blocks of at most this many, however many dictionary resets the stream has: a stream of many
// tiny blocks gains nothing from more, and the list stays small.
constexpr std::size_t mostLzma2Blocks = 4096;
// A block shorter than this (unpacked) takes in the next one rather than end there.
constexpr std::uint64_t leastLzma2Block = std::uint64_t{1} << 20;

// The blocks of the LZMA2 stream of packedSize bytes at packedOffset of the file fd (fileSize
// bytes long), which is to decode to unpackedSize bytes. Nothing when its chunks are not those of
// such a stream, exactly: the first chunk not a dictionary reset, an unknown control byte, a chunk
// beyond the packed bytes or the unpacked size, an LZMA chunk without properties after a reset, or
// no end mark as the packed stream's last byte. Such a stream is left to the decoder that reads
// it from its start, which tells what is wrong with it as it always has.
std::optional<std::vector<Lzma2Block>> findLzma2Blocks(int fd, std::uint64_t fileSize, std::uint64_t packedOffset,
                                                       std::uint64_t packedSize, std::uint64_t unpackedSize);

}  // namespace archiver

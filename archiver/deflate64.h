#pragma once
// A decoder of Deflate (RFC 1951) and of Deflate64, the variant zip method 9 names (Windows
// Explorer writes it for large files). Deflate64 differs in three places: the window is 64 KiB, the
// length code 285 carries 16 extra bits on a base of 3 (lengths 3 to 65538), and the distance codes
// 30 and 31 mean 32769 and 49153 plus 14 extra bits. zlib and libarchive read only Deflate.
//
// The decoder pulls compressed bytes from an InflateInput as it needs them and hands what it
// produces to an InflateOutput in pieces of up to 256 KiB; its memory is fixed (under 500 KiB)
// whatever the length of the stream. The input is taken as hostile: every code, code length set,
// length and distance is checked, a distance that reaches back before the first byte produced is an
// error, the output may not pass a given limit, and nothing is read beyond what the input hands over.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace archiver {

enum class DeflateVariant { Deflate, Deflate64 };

enum class InflateResult {
    Done,         // the final block ended; everything produced has been handed over
    Truncated,    // the input ended inside the stream
    Corrupt,      // a reserved block type, an invalid code or code length set, a distance too far back
    TooLong,      // the stream produces more bytes than the limit
    ReadFailed,   // the input reported an error
    WriteFailed,  // the output refused bytes
};

class InflateInput {
public:
    virtual ~InflateInput() = default;
    // Places up to capacity bytes at buffer; returns how many, 0 at the end of the input, -1 on an
    // error.
    virtual std::ptrdiff_t read(unsigned char* buffer, std::size_t capacity) = 0;
};

class InflateOutput {
public:
    virtual ~InflateOutput() = default;
    // Takes the next bytes produced; false stops the decoding with WriteFailed.
    virtual bool write(const unsigned char* bytes, std::size_t length) = 0;
};

// An input held in memory.
class MemoryInflateInput final : public InflateInput {
public:
    MemoryInflateInput(const void* data, std::size_t size);
    std::ptrdiff_t read(unsigned char* buffer, std::size_t capacity) override;

private:
    const unsigned char* next_;
    std::size_t left_;
};

class Deflate64Decoder {
public:
    explicit Deflate64Decoder(DeflateVariant variant);
    ~Deflate64Decoder();
    Deflate64Decoder(const Deflate64Decoder&) = delete;
    Deflate64Decoder& operator=(const Deflate64Decoder&) = delete;

    // Decodes one whole stream from input to output; no more than outputLimit bytes may come out.
    // Bytes after the final block are left unread. May be called again for the next stream.
    InflateResult decode(InflateInput& input, InflateOutput& output, std::uint64_t outputLimit);

    // The bytes the last decode produced (all handed over when it returned Done).
    std::uint64_t produced() const;
    // Why the last decode failed, for a message; empty after Done.
    const char* problem() const;

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace archiver

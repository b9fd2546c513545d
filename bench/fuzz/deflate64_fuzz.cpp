// The Deflate/Deflate64 decoder (archiver/deflate64.h) on arbitrary streams. The input's first byte
// chooses the variant (bit 0) and how many bytes each read hands over (the rest: 1 to 127, or all
// at once when 0); the next two bytes give the output limit in KiB (0 to 255 KiB, plus the byte
// count of the third byte); the rest is the stream. Besides the sanitizers: the output never passes
// the limit, what the decoder says it produced is what arrived, and as plain Deflate it agrees with
// zlib's raw inflate: the same streams end well, with the same bytes.

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "archiver/deflate64.h"
#include "bench/fuzz/fuzz_support.h"

namespace {

class SteppedInput final : public archiver::InflateInput {
public:
    SteppedInput(const std::uint8_t* data, std::size_t size, std::size_t step) : next_(data), left_(size), step_(step)
    {
    }
    std::ptrdiff_t read(unsigned char* buffer, std::size_t capacity) override
    {
        const std::size_t length = std::min({capacity, left_, step_});
        std::copy_n(next_, length, buffer);
        next_ += length;
        left_ -= length;
        return static_cast<std::ptrdiff_t>(length);
    }

private:
    const std::uint8_t* next_;
    std::size_t left_;
    std::size_t step_;
};

class Collector final : public archiver::InflateOutput {
public:
    bool write(const unsigned char* data, std::size_t length) override
    {
        fuzz::check(length > 0, "no empty pieces are handed over");
        bytes.insert(bytes.end(), data, data + length);
        return true;
    }
    std::vector<unsigned char> bytes;
};

// zlib's raw inflate of the whole stream with no more than limit bytes out; nothing unless it
// reached the end of the stream within the limit.
bool zlibInflate(const std::uint8_t* data, std::size_t size, std::size_t limit, std::vector<unsigned char>& out)
{
    z_stream stream{};
    if (inflateInit2(&stream, -15) != Z_OK)
        return false;
    out.assign(limit + 1, 0);
    stream.next_in = const_cast<Bytef*>(data);
    stream.avail_in = static_cast<uInt>(size);
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = inflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    inflateEnd(&stream);
    return result == Z_STREAM_END && out.size() <= limit;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3)
        return 0;
    const auto variant = (data[0] & 1) ? archiver::DeflateVariant::Deflate64 : archiver::DeflateVariant::Deflate;
    const std::size_t step = (data[0] >> 1) == 0 ? size : data[0] >> 1;
    const std::size_t limit = std::size_t{data[1]} * 1024 + data[2];
    const std::uint8_t* stream = data + 3;
    const std::size_t streamSize = size - 3;

    archiver::Deflate64Decoder decoder(variant);
    SteppedInput input(stream, streamSize, step);
    Collector output;
    const archiver::InflateResult result = decoder.decode(input, output, limit);
    fuzz::check(output.bytes.size() <= limit, "no more output than the limit");
    fuzz::check(result != archiver::InflateResult::ReadFailed && result != archiver::InflateResult::WriteFailed,
                "neither the input nor the output failed");
    if (result == archiver::InflateResult::Done)
        fuzz::check(decoder.produced() == output.bytes.size(), "all that was produced was handed over");
    else
        fuzz::check(output.bytes.size() <= decoder.produced(), "no more was handed over than produced");

    if (variant == archiver::DeflateVariant::Deflate) {
        std::vector<unsigned char> expected;
        const bool zlibDone = zlibInflate(stream, streamSize, limit, expected);
        fuzz::check(zlibDone == (result == archiver::InflateResult::Done), "zlib and the decoder agree on the end");
        if (zlibDone)
            fuzz::check(expected == output.bytes, "zlib and the decoder give the same bytes");
    }
    return 0;
}

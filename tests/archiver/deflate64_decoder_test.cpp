// The Deflate/Deflate64 decoder on its own: plain Deflate streams from zlib decode to zlib's
// bytes, hand-made streams use what only Deflate64 has (length code 285 with 16 extra bits, distance
// codes 30 and 31), and hostile streams end in an error, never a crash or more output than allowed.

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "archiver/deflate64.h"

namespace {

using archiver::Deflate64Decoder;
using archiver::DeflateVariant;
using archiver::InflateResult;
using Bytes = std::vector<unsigned char>;

// Hands the input over in pieces of at most step bytes (the decoder must carry state across them).
class SteppedInput final : public archiver::InflateInput {
public:
    // Only a reference to the bytes is kept, so the vector must outlive the input object.
    SteppedInput(const Bytes& bytes, std::size_t step) : bytes_(bytes), step_(step) {}
    std::ptrdiff_t read(unsigned char* buffer, std::size_t capacity) override
    {
        // Each read gives at most the step size and never more than remains. Once everything has
        // been handed over, it returns 0, which marks the end of the input.
        const std::size_t length = std::min({capacity, step_, bytes_.size() - offset_});
        std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset_), length, buffer);
        offset_ += length;
        return static_cast<std::ptrdiff_t>(length);
    }

private:
    const Bytes& bytes_;
    std::size_t step_;
    std::size_t offset_ = 0;
};

class CollectingOutput final : public archiver::InflateOutput {
public:
    // This sink always accepts, so any failure seen through it comes from the decoder and not from
    // the output.
    bool write(const unsigned char* data, std::size_t length) override
    {
        bytes.insert(bytes.end(), data, data + length);
        return true;
    }
    Bytes bytes;
};

struct Decoded {
    InflateResult result;
    Bytes bytes;
    std::string problem;
};

// Every decode in this file passes through here and checks the rules that hold for all results.
// Output never exceeds the limit. Done means produced() equals the bytes collected and problem()
// is empty. Any other result must come with a problem text. The default step of 1 MiB per read
// hands small streams over in one piece.
Decoded decode(DeflateVariant variant, const Bytes& stream, std::uint64_t limit, std::size_t step = 1 << 20)
{
    Deflate64Decoder decoder(variant);
    SteppedInput input(stream, step);
    CollectingOutput output;
    const InflateResult result = decoder.decode(input, output, limit);
    EXPECT_LE(output.bytes.size(), limit);
    if (result == InflateResult::Done) {
        EXPECT_EQ(decoder.produced(), output.bytes.size());
        EXPECT_STREQ(decoder.problem(), "");
    } else {
        EXPECT_STRNE(decoder.problem(), "");
    }
    // problem() is copied into a std::string while the decoder still exists.
    return {result, std::move(output.bytes), decoder.problem()};
}

Bytes zlibDeflate(const Bytes& data, int level, int strategy)
{
    z_stream stream{};
    // windowBits of -15 makes zlib write raw Deflate with a 32 KiB window and no zlib header or
    // trailer, which is the form the decoder reads.
    EXPECT_EQ(deflateInit2(&stream, level, Z_DEFLATED, -15, 8, strategy), Z_OK);
    // deflateBound plus a margin leaves room for the whole stream, so the single Z_FINISH call
    // below can reach Z_STREAM_END.
    Bytes out(deflateBound(&stream, data.size()) + 16);
    stream.next_in = const_cast<unsigned char*>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// Data with matches of every length and distance up to 32 KiB and stretches of random bytes.
Bytes sampleData(std::size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    Bytes data;
    data.reserve(size);
    // Between 2 and 61 letters starting at 'a', so some samples repeat heavily and others hardly
    // at all.
    const unsigned alphabet = 2 + random() % 60;
    while (data.size() < size) {
        if (data.size() > 4 && random() % 3 == 0) {
            // Matches start only after 4 bytes exist and reach back at most min(size, 32768),
            // which stays within plain Deflate's window.
            const std::size_t distance = 1 + random() % std::min<std::size_t>(data.size(), 32768);
            // Usually 3 to 42 bytes, but one time in eight 3 to 1002. The copy is byte by byte, so
            // a distance shorter than the length repeats the bytes just written.
            const std::size_t length = 3 + random() % (random() % 8 == 0 ? 1000 : 40);
            for (std::size_t i = 0; i < length && data.size() < size; ++i)
                data.push_back(data[data.size() - distance]);
        } else {
            data.push_back(static_cast<unsigned char>('a' + random() % alphabet));
        }
    }
    return data;
}

// Writes a Deflate stream bit by bit, as RFC 1951 packs it.
class StreamWriter {
public:
    // count bits of value, lowest first (header fields and extra bits); zeros past its 32 bits.
    StreamWriter& bits(std::uint32_t value, unsigned count)
    {
        // Counts above 32 are padded with zero bits, which the hostile cases use to append 40 zero
        // bits.
        for (unsigned i = 0; i < count; ++i)
            bit(i < 32 ? (value >> i) & 1 : 0);
        return *this;
    }
    // A Huffman code: its first bit is its highest.
    StreamWriter& code(std::uint32_t value, unsigned length)
    {
        // The loop counts i from length - 1 down to 0, so the most significant bit goes out first,
        // as RFC 1951 packs Huffman codes.
        for (unsigned i = length; i-- > 0;)
            bit((value >> i) & 1);
        return *this;
    }
    // A block header.
    StreamWriter& block(bool last, unsigned type) { return bits(last ? 1 : 0, 1).bits(type, 2); }
    // A stored block (header included).
    StreamWriter& stored(bool last, const Bytes& data)
    {
        block(last, 0);
        // After the 3 header bits, the stream is padded with zeros to a byte boundary. After the
        // two 16-bit fields, used_ is 0 again, so the raw bytes land aligned. The data must be at
        // most 65535 bytes to fit LEN.
        while (used_ != 0)
            bit(0);
        bits(static_cast<std::uint32_t>(data.size()), 16).bits(static_cast<std::uint32_t>(~data.size() & 0xFFFF), 16);
        bytes_.insert(bytes_.end(), data.begin(), data.end());
        return *this;
    }
    // A symbol of the fixed literal/length code.
    StreamWriter& fixedSymbol(unsigned symbol)
    {
        // This is RFC 1951's fixed code. Symbols 0–143 get 8 bits from 0x30, 144–255 get 9 bits
        // from 0x190, 256–279 get 7 bits from 0, and 280–287 get 8 bits from 0xC0. For example,
        // 'z' (122) becomes 0x30 + 122 = 0xAA over 8 bits. Symbols 286 and 287 are encodable too,
        // for the hostile cases.
        if (symbol < 144)
            return code(0x30 + symbol, 8);
        if (symbol < 256)
            return code(0x190 + symbol - 144, 9);
        if (symbol < 280)
            return code(symbol - 256, 7);
        return code(0xC0 + symbol - 280, 8);
    }
    // A fixed-code match: length symbol and extra bits, distance symbol and extra bits.
    StreamWriter& fixedMatch(unsigned lengthSymbol, std::uint32_t lengthExtra, unsigned lengthExtraBits,
                             unsigned distanceSymbol, std::uint32_t distanceExtra, unsigned distanceExtraBits)
    {
        fixedSymbol(lengthSymbol).bits(lengthExtra, lengthExtraBits);
        // In fixed blocks each distance symbol is its own 5-bit code. Symbol 0 means distance 1
        // and symbol 2 means distance 3.
        return code(distanceSymbol, 5).bits(distanceExtra, distanceExtraBits);
    }
    Bytes finish()
    {
        // The last byte is padded with zero bits.
        while (used_ != 0)
            bit(0);
        return bytes_;
    }

private:
    void bit(unsigned value)
    {
        // A new zero byte is started whenever the previous one is full, and bits fill it from the
        // lowest position up.
        if (used_ == 0)
            bytes_.push_back(0);
        bytes_.back() |= static_cast<unsigned char>(value << used_);
        used_ = (used_ + 1) % 8;
    }
    Bytes bytes_;
    unsigned used_ = 0;
};

void copyMatch(Bytes& data, std::size_t length, std::size_t distance)
{
    // The copy goes byte by byte, so an overlapping match (length greater than distance) repeats,
    // just as a decoder produces it.
    for (std::size_t i = 0; i < length; ++i)
        data.push_back(data[data.size() - distance]);
}

Bytes randomBytes(std::size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    Bytes bytes(size);
    for (unsigned char& byte : bytes)
        byte = static_cast<unsigned char>(random());
    return bytes;
}

TEST(Deflate64Decoder, DecodesZlibStreamsOfEveryLevelAndStrategyToTheSameBytes)
{
    unsigned seed = 1;
    // The loops cover sizes from empty to 1.5 MB, levels 0, 3, 6 and 9, and all five strategies,
    // with a fresh seed for each combination. Level 0 gives stored blocks and Z_FIXED gives
    // fixed-code blocks.
    for (const std::size_t size :
         {std::size_t{0}, std::size_t{1}, std::size_t{3000}, std::size_t{70000}, std::size_t{1500000}}) {
        for (int level = 0; level <= 9; level += 3) {
            for (const int strategy : {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED}) {
                const Bytes data = sampleData(size, ++seed);
                const Bytes stream = zlibDeflate(data, level, strategy);
                // Whole, and in pieces of a few bytes (a code or a stored block split across reads).
                for (const std::size_t step : {std::size_t{1} << 20, std::size_t{1} + seed % 7}) {
                    SCOPED_TRACE("size " + std::to_string(size) + ", level " + std::to_string(level) + ", strategy " +
                                 std::to_string(strategy) + ", step " + std::to_string(step));
                    // The limit equals the exact size, so a correct decoder must finish right at
                    // the limit without reporting TooLong.
                    const Decoded decoded = decode(DeflateVariant::Deflate, stream, size, step);
                    ASSERT_EQ(decoded.result, InflateResult::Done);
                    ASSERT_TRUE(decoded.bytes == data);
                }
            }
        }
    }
}

struct Sample {
    Bytes stream;
    Bytes expected;
};

// Stored blocks of 64 KiB each (more than the decoder hands over at once, so its window moves), then
// fixed-code matches that only Deflate64 has: distances past 32 KiB up to 65536, and lengths up to
// 65538 from code 285.
Sample deflate64Sample()
{
    StreamWriter writer;
    Bytes expected;
    // Six blocks of 65535 bytes make 393210 bytes of history, more than the farthest distance used
    // below (65536).
    for (unsigned i = 0; i < 6; ++i) {
        const Bytes block = randomBytes(65535, 100 + i);
        writer.stored(false, block);
        expected.insert(expected.end(), block.begin(), block.end());
    }
    writer.block(true, 1);
    struct Match {
        std::uint32_t lengthExtra;  // code 285: the length is 3 plus these 16 bits
        unsigned distanceSymbol;    // 30: 32769 plus 14 bits; 31: 49153 plus 14 bits
        std::uint32_t distanceExtra;
    };
    // The first match copies 65535 + 3 = 65538 bytes from 49153 + 16383 = 65536 back, the largest
    // length and distance that Deflate64 allows. Because the length exceeds the distance, the copy
    // overlaps its own output.
    for (const Match& match :
         {Match{65535, 31, 16383}, Match{0, 30, 0}, Match{1000, 31, 0}, Match{40000, 30, 16383}, Match{7, 31, 12345}}) {
        writer.fixedMatch(285, match.lengthExtra, 16, match.distanceSymbol, match.distanceExtra, 14);
        copyMatch(expected, 3 + match.lengthExtra,
                  (match.distanceSymbol == 30 ? 32769 : 49153) + std::size_t{match.distanceExtra});
    }
    // A literal after the matches, then end-of-block (256), so the final block closes properly.
    writer.fixedSymbol('z').fixedSymbol(256);
    expected.push_back('z');
    return {writer.finish(), expected};
}

TEST(Deflate64Decoder, ReadsLongLengthsAndFarDistancesThatOnlyDeflate64Has)
{
    const auto [stream, expected] = deflate64Sample();
    // A step of 3 splits codes, extra bits and stored headers across reads.
    for (const std::size_t step : {std::size_t{1} << 20, std::size_t{3}}) {
        const Decoded decoded = decode(DeflateVariant::Deflate64, stream, expected.size(), step);
        ASSERT_EQ(decoded.result, InflateResult::Done);
        ASSERT_EQ(decoded.bytes.size(), expected.size());
        ASSERT_TRUE(decoded.bytes == expected);
    }
    // Read as plain Deflate, distance code 31 has no meaning.
    EXPECT_EQ(decode(DeflateVariant::Deflate, stream, expected.size()).result, InflateResult::Corrupt);
}

// In plain Deflate, code 285 carries no extra bits and means length 258. Here 'q' and then a copy
// of 258 bytes at distance 1 (distance symbol 0) give 259 'q's.
TEST(Deflate64Decoder, ReadsCode285AsLength258InPlainDeflate)
{
    const Bytes stream =
        StreamWriter().block(true, 1).fixedSymbol('q').fixedMatch(285, 0, 0, 0, 0, 0).fixedSymbol(256).finish();
    const Decoded decoded = decode(DeflateVariant::Deflate, stream, 1000);
    ASSERT_EQ(decoded.result, InflateResult::Done);
    EXPECT_TRUE(decoded.bytes == Bytes(259, 'q'));
}

// A dynamic block header: the counts, then 3-bit code lengths of the code length alphabet in its
// order (16, 17, 18, 0, 8, …); here 16, 17, 18 and 0 get two bits each, the canonical codes 01, 10,
// 11 and 00.
StreamWriter dynamicHeader(unsigned litlenCount, unsigned distanceCount)
{
    StreamWriter writer;
    // HCLEN of 0 means 4 code-length codes, so only symbols 16, 17, 18 and 0 receive lengths.
    writer.block(true, 2).bits(litlenCount - 257, 5).bits(distanceCount - 1, 5).bits(0, 4);
    writer.bits(2, 3).bits(2, 3).bits(2, 3).bits(2, 3);
    return writer;
}

TEST(Deflate64Decoder, EndsHostileStreamsWithAnError)
{
    const Bytes data = sampleData(100000, 7);
    const Bytes valid = zlibDeflate(data, 6, Z_DEFAULT_STRATEGY);
    // The stored block's layout is byte 0 for the header and padding, bytes 1–2 for LEN and bytes
    // 3–4 for NLEN. Flipping the low bit of byte 3 breaks the complement.
    Bytes badStoredLength = StreamWriter().stored(true, Bytes(10, 'x')).finish();
    badStoredLength[3] ^= 0x01;  // the complement no longer matches

    struct Case {
        const char* name;
        DeflateVariant variant;
        Bytes stream;
        std::uint64_t limit;
        InflateResult expected;
    };
    // Streams that should fail as corrupt go on with zero bits, so that the input has not ended
    // where the decoder finds the fault.
    const std::vector<Case> cases = {
        {"a match before any byte", DeflateVariant::Deflate64,
         StreamWriter().block(true, 1).fixedMatch(257, 0, 0, 0, 0, 0).fixedSymbol(256).bits(0, 40).finish(), 100,
         InflateResult::Corrupt},
        {"a distance beyond the bytes produced", DeflateVariant::Deflate64,
         StreamWriter()
             .block(true, 1)
             .fixedSymbol('a')
             .fixedSymbol('b')
             .fixedMatch(257, 0, 0, 2, 0, 0)
             .bits(0, 40)
             .finish(),
         100, InflateResult::Corrupt},
        {"a far distance right after 40000 bytes", DeflateVariant::Deflate64,
         StreamWriter()
             .stored(false, Bytes(40000, 'a'))
             .block(true, 1)
             .fixedMatch(257, 0, 0, 30, 8000, 14)
             .bits(0, 40)
             .finish(),
         100000, InflateResult::Corrupt},
        {"distance code 30 in plain Deflate", DeflateVariant::Deflate,
         StreamWriter()
             .stored(false, Bytes(40000, 'a'))
             .block(true, 1)
             .fixedMatch(257, 0, 0, 30, 0, 14)
             .bits(0, 40)
             .finish(),
         100000, InflateResult::Corrupt},
        {"literal/length code 286", DeflateVariant::Deflate64,
         StreamWriter().block(true, 1).fixedSymbol('a').fixedSymbol(286).bits(0, 40).finish(), 100,
         InflateResult::Corrupt},
        {"the reserved block type", DeflateVariant::Deflate64, StreamWriter().block(true, 3).bits(0, 20).finish(), 100,
         InflateResult::Corrupt},
        {"a stored length and complement that disagree", DeflateVariant::Deflate64, badStoredLength, 100,
         InflateResult::Corrupt},
        {"an over-subscribed code length code", DeflateVariant::Deflate64,
         StreamWriter()
             .block(true, 2)
             .bits(0, 5)
             .bits(0, 5)
             .bits(0, 4)
             .bits(1, 3)
             .bits(1, 3)
             .bits(1, 3)
             .bits(1, 3)
             .bits(0, 40)
             .finish(),
         100, InflateResult::Corrupt},
        {"an incomplete code length code", DeflateVariant::Deflate64,
         StreamWriter()
             .block(true, 2)
             .bits(0, 5)
             .bits(0, 5)
             .bits(0, 4)
             .bits(0, 3)
             .bits(0, 3)
             .bits(0, 3)
             .bits(1, 3)
             .bits(0, 40)
             .finish(),
         100, InflateResult::Corrupt},
        {"a repeat with no length before it", DeflateVariant::Deflate64,
         dynamicHeader(257, 1).code(1, 2).bits(0, 2).bits(0, 40).finish(), 100, InflateResult::Corrupt},
        {"repeats past the last symbol", DeflateVariant::Deflate64,
         dynamicHeader(257, 1).code(3, 2).bits(127, 7).code(3, 2).bits(127, 7).bits(0, 40).finish(), 100,
         InflateResult::Corrupt},
        {"no end-of-block code", DeflateVariant::Deflate64,
         dynamicHeader(257, 1)
             .code(3, 2)
             .bits(127, 7)
             .code(3, 2)
             .bits(98, 7)
             .code(3, 2)
             .bits(0, 7)
             .bits(0, 40)
             .finish(),
         100, InflateResult::Corrupt},
        {"287 length codes", DeflateVariant::Deflate64, dynamicHeader(287, 1).bits(0, 40).finish(), 100,
         InflateResult::Corrupt},
        {"31 distance codes in plain Deflate", DeflateVariant::Deflate, dynamicHeader(257, 31).bits(0, 40).finish(),
         100, InflateResult::Corrupt},
        {"no input at all", DeflateVariant::Deflate64, {}, 100, InflateResult::Truncated},
        {"a stored block cut short", DeflateVariant::Deflate64,
         [] {
             // The block promises 1000 bytes, but the stream is cut at 500, inside the data.
             Bytes stream = StreamWriter().stored(true, Bytes(1000, 'x')).finish();
             stream.resize(500);
             return stream;
         }(),
         2000, InflateResult::Truncated},
        {"a stream with no final block", DeflateVariant::Deflate64,
         StreamWriter().block(false, 1).fixedSymbol('a').fixedSymbol(256).finish(), 100, InflateResult::Truncated},
        {"a stored block longer than allowed", DeflateVariant::Deflate64,
         StreamWriter().stored(true, Bytes(1000, 'x')).finish(), 999, InflateResult::TooLong},
        {"a match longer than allowed", DeflateVariant::Deflate64,
         StreamWriter().block(true, 1).fixedSymbol('a').fixedMatch(285, 65535, 16, 0, 0, 0).fixedSymbol(256).finish(),
         65538, InflateResult::TooLong},
        {"one literal more than allowed", DeflateVariant::Deflate, valid, data.size() - 1, InflateResult::TooLong},
        {"nothing allowed", DeflateVariant::Deflate, valid, 0, InflateResult::TooLong},
    };
    // Each case runs with the whole stream at once and with one byte per read, and must give the
    // same result both ways.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::size_t step : {std::size_t{1} << 20, std::size_t{1}}) {
            EXPECT_EQ(decode(c.variant, c.stream, c.limit, step).result, c.expected);
        }
    }
}

// The cut points advance by 1 + length/50, so short cuts are tried at every byte and longer ones
// about every 2%. The read size 1 + length % 5 changes from cut to cut.
TEST(Deflate64Decoder, ReportsEveryCutOfAValidStreamAsTruncated)
{
    const Bytes data = sampleData(20000, 11);
    const std::vector<std::pair<DeflateVariant, Sample>> samples = {
        {DeflateVariant::Deflate, {zlibDeflate(data, 6, Z_DEFAULT_STRATEGY), data}},
        {DeflateVariant::Deflate, {zlibDeflate(data, 6, Z_FIXED), data}},
        {DeflateVariant::Deflate, {zlibDeflate(data, 0, Z_DEFAULT_STRATEGY), data}},
        {DeflateVariant::Deflate64, deflate64Sample()},
    };
    for (const auto& [variant, sample] : samples) {
        const Bytes& whole = sample.stream;
        // Any cut shorter than the whole stream must be reported as Truncated, never as Corrupt or
        // Done.
        for (std::size_t length = 0; length < whole.size(); length += 1 + length / 50) {
            const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
            const Decoded decoded = decode(variant, cut, sample.expected.size(), 1 + length % 5);
            ASSERT_EQ(decoded.result, InflateResult::Truncated)
                << "cut at " << length << " of " << whole.size() << ": " << decoded.problem;
            // What came out before the end is the start of the data.
            ASSERT_TRUE(std::equal(decoded.bytes.begin(), decoded.bytes.end(), sample.expected.begin()));
        }
    }
}

TEST(Deflate64Decoder, StopsOnReadAndWriteErrors)
{
    const Bytes data = sampleData(600000, 12);
    const Bytes stream = zlibDeflate(data, 6, Z_DEFAULT_STRATEGY);

    struct FailingInput final : archiver::InflateInput {
        const Bytes* bytes;
        std::size_t given = 0;
        std::ptrdiff_t read(unsigned char* buffer, std::size_t capacity) override
        {
            // Reads come 1000 bytes at a time, and once half the stream has been handed over,
            // every read returns -1.
            if (given >= bytes->size() / 2)
                return -1;
            const std::size_t length = std::min<std::size_t>(capacity, 1000);
            std::copy_n(bytes->begin() + static_cast<std::ptrdiff_t>(given), length, buffer);
            given += length;
            return static_cast<std::ptrdiff_t>(length);
        }
    } failingInput;
    failingInput.bytes = &stream;
    CollectingOutput output;
    Deflate64Decoder decoder(DeflateVariant::Deflate);
    EXPECT_EQ(decoder.decode(failingInput, output, data.size()), InflateResult::ReadFailed);

    struct RefusingOutput final : archiver::InflateOutput {
        std::size_t calls = 0;
        // The first write is accepted and the second refused. Since exactly two calls are
        // expected, the decoder must stop at the first refusal.
        bool write(const unsigned char*, std::size_t) override { return ++calls < 2; }
    } refusing;
    archiver::MemoryInflateInput input(stream.data(), stream.size());
    EXPECT_EQ(decoder.decode(input, refusing, data.size()), InflateResult::WriteFailed);
    EXPECT_EQ(refusing.calls, 2u);

    // The same decoder reads a good stream afterwards.
    archiver::MemoryInflateInput again(stream.data(), stream.size());
    CollectingOutput whole;
    // This is the decoder that just failed twice, so decode() must start from fresh state each
    // time.
    EXPECT_EQ(decoder.decode(again, whole, data.size()), InflateResult::Done);
    EXPECT_TRUE(whole.bytes == data);
}

// Random bytes, and valid streams with bytes changed: the decoder ends, never produces more than
// the limit, and (under the sanitizers in CI) reads and writes nothing out of bounds.
TEST(Deflate64Decoder, EndsOnDamagedAndRandomInput)
{
    std::mt19937 random(13);
    const Bytes data = sampleData(50000, 14);
    const std::vector<Bytes> valid = {zlibDeflate(data, 6, Z_DEFAULT_STRATEGY), zlibDeflate(data, 1, Z_FIXED),
                                      zlibDeflate(data, 0, Z_DEFAULT_STRATEGY)};
    unsigned errors = 0;
    // Every third round uses random bytes. The others take a valid stream and XOR 1 to 3 bytes
    // with a value from 1 to 255, so each chosen byte really changes.
    for (int round = 0; round < 600; ++round) {
        Bytes stream;
        if (round % 3 == 0) {
            stream = randomBytes(1 + random() % 3000, static_cast<unsigned>(round));
        } else {
            stream = valid[static_cast<std::size_t>(round / 3) % valid.size()];
            for (unsigned flips = 1 + random() % 3; flips > 0; --flips)
                stream[random() % stream.size()] ^= static_cast<unsigned char>(1 + random() % 255);
        }
        for (const DeflateVariant variant : {DeflateVariant::Deflate, DeflateVariant::Deflate64}) {
            // Each stream is decoded as both variants, 1200 decodes in all, so the check below
            // needs more than half of them to fail.
            const Decoded decoded = decode(variant, stream, data.size(), 1 + random() % 4096);
            ASSERT_LE(decoded.bytes.size(), data.size());
            errors += decoded.result != InflateResult::Done;
        }
    }
    EXPECT_GT(errors, 600u);  // most damaged streams are caught by the decoder itself
}

}  // namespace

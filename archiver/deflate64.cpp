#include "archiver/deflate64.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "common/byte_order.h"

namespace archiver {

namespace {

// The output goes into one buffer: the last 64 KiB produced (the window that distances reach
// into), then up to flushChunk new bytes; when those are full they are handed over and the window
// moves to the front. One more match of the longest length and the overrun of the wide copies fit
// behind the mark, so that a symbol never has to check for room on its own.
constexpr std::size_t windowSize = std::size_t{1} << 16;
constexpr std::size_t flushChunk = std::size_t{256} << 10;
constexpr std::size_t flushMark = windowSize + flushChunk;
constexpr std::size_t longestMatch = 65538;
constexpr std::size_t copyOverrun = 32;
constexpr std::size_t outputCapacity = flushMark + longestMatch + copyOverrun;
constexpr std::size_t inputCapacity = std::size_t{64} << 10;

constexpr unsigned longestCode = 15;
constexpr unsigned litlenPrimaryBits = 10;
constexpr unsigned distancePrimaryBits = 8;
constexpr unsigned codeLengthPrimaryBits = 7;
constexpr unsigned litlenSymbols = 288;
constexpr unsigned distanceSymbols = 32;
constexpr unsigned codeLengthSymbols = 19;

// Decoding tables. The low primaryBits bits of the bit buffer index the primary table; a code
// longer than that leads to a secondary table indexed by the bits after them. At most one secondary
// table per symbol with a long code, each of at most 2^(15 - primaryBits) entries.
constexpr std::size_t tableSize(unsigned symbols, unsigned primaryBits)
{
    return (std::size_t{1} << primaryBits) + (std::size_t{symbols} << (longestCode - primaryBits));
}
constexpr std::size_t litlenTableSize = tableSize(litlenSymbols, litlenPrimaryBits);
constexpr std::size_t distanceTableSize = tableSize(distanceSymbols, distancePrimaryBits);
constexpr std::size_t codeLengthTableSize = std::size_t{1} << codeLengthPrimaryBits;

// A table entry: bits 0-4 are the code bits to drop at this level, 5-7 the kind, 8-12 the extra
// bits after the code (a length or a distance) or the index bits of a secondary table, 16-31 the
// literal, the base of the length or distance, or where the secondary table starts.
constexpr std::uint32_t kindLiteral = 0u << 5;
constexpr std::uint32_t kindBase = 1u << 5;
constexpr std::uint32_t kindEndOfBlock = 2u << 5;
constexpr std::uint32_t kindSecondary = 3u << 5;
constexpr std::uint32_t kindInvalid = 4u << 5;
constexpr std::uint32_t kindMask = 7u << 5;

constexpr std::uint32_t makeEntry(std::uint32_t kind, std::uint32_t value, std::uint32_t extraBits)
{
    return value << 16 | extraBits << 8 | kind;
}
constexpr unsigned codeBitsOf(std::uint32_t entry)
{
    return entry & 31;
}
constexpr unsigned extraBitsOf(std::uint32_t entry)
{
    return (entry >> 8) & 31;
}
constexpr std::uint32_t valueOf(std::uint32_t entry)
{
    return entry >> 16;
}
constexpr std::uint64_t lowBits(unsigned count)
{
    return (std::uint64_t{1} << count) - 1;
}

// What each symbol means, before its code length is added.
using SymbolEntries = std::array<std::uint32_t, litlenSymbols>;

SymbolEntries litlenMeanings(DeflateVariant variant)
{
    SymbolEntries meanings{};
    for (std::uint32_t symbol = 0; symbol < 256; ++symbol)
        meanings[symbol] = makeEntry(kindLiteral, symbol, 0);
    meanings[256] = makeEntry(kindEndOfBlock, 0, 0);
    // 257-264 are the lengths 3-10; from 265 on, each four codes have one extra bit more.
    std::uint32_t base = 3;
    for (std::uint32_t symbol = 257; symbol <= 284; ++symbol) {
        const std::uint32_t extra = symbol < 265 ? 0 : (symbol - 261) / 4;
        meanings[symbol] = makeEntry(kindBase, base, extra);
        base += 1u << extra;
    }
    meanings[285] = variant == DeflateVariant::Deflate64 ? makeEntry(kindBase, 3, 16) : makeEntry(kindBase, 258, 0);
    meanings[286] = kindInvalid;
    meanings[287] = kindInvalid;
    return meanings;
}

SymbolEntries distanceMeanings(DeflateVariant variant)
{
    SymbolEntries meanings{};
    meanings.fill(kindInvalid);
    // 0-3 are the distances 1-4; from 4 on, each two codes have one extra bit more.
    const std::uint32_t used = variant == DeflateVariant::Deflate64 ? 32 : 30;
    std::uint32_t base = 1;
    for (std::uint32_t symbol = 0; symbol < used; ++symbol) {
        const std::uint32_t extra = symbol < 4 ? 0 : (symbol - 2) / 2;
        meanings[symbol] = makeEntry(kindBase, base, extra);
        base += 1u << extra;
    }
    return meanings;
}

SymbolEntries codeLengthMeanings()
{
    SymbolEntries meanings{};
    meanings.fill(kindInvalid);
    for (std::uint32_t symbol = 0; symbol < codeLengthSymbols; ++symbol)
        meanings[symbol] = makeEntry(kindLiteral, symbol, 0);
    return meanings;
}

unsigned reversed(unsigned code, unsigned length)
{
    unsigned result = 0;
    for (unsigned i = 0; i < length; ++i) {
        result = (result << 1) | (code & 1);
        code >>= 1;
    }
    return result;
}

// Fills table from the code lengths of count symbols (canonical Huffman codes, RFC 1951 3.2.2).
// False when the lengths make no usable code: more codes than the lengths leave room for, or fewer
// (which leaves bit patterns that decode to nothing), unless allowSparse and there is no code at
// all or a single one-bit code, which encoders write for alphabets of one or no symbol in use.
bool buildTable(const std::uint8_t* lengths, unsigned count, const SymbolEntries& meanings, unsigned primaryBits,
                bool allowSparse, std::uint32_t* table)
{
    std::array<unsigned, longestCode + 1> perLength{};
    for (unsigned symbol = 0; symbol < count; ++symbol)
        ++perLength[lengths[symbol]];
    perLength[0] = 0;
    long left = 1;
    unsigned codes = 0;
    for (unsigned length = 1; length <= longestCode; ++length) {
        left = left * 2 - perLength[length];
        if (left < 0)
            return false;
        codes += perLength[length];
    }
    if (left > 0 && !(allowSparse && (codes == 0 || (codes == 1 && perLength[1] == 1))))
        return false;

    // Symbols sorted by code length, then by value: the order of their canonical codes.
    std::array<unsigned, longestCode + 2> start{};
    for (unsigned length = 1; length <= longestCode; ++length)
        start[length + 1] = start[length] + perLength[length];
    std::array<std::uint16_t, litlenSymbols> sorted{};
    for (unsigned symbol = 0; symbol < count; ++symbol) {
        if (lengths[symbol] != 0)
            sorted[start[lengths[symbol]]++] = static_cast<std::uint16_t>(symbol);
    }
    std::array<unsigned, longestCode + 1> nextCode{};
    unsigned code = 0;
    for (unsigned length = 1; length <= longestCode; ++length) {
        code = (code + perLength[length - 1]) << 1;
        nextCode[length] = code;
    }
    std::array<unsigned, litlenSymbols> codeOf{};
    for (unsigned i = 0; i < codes; ++i)
        codeOf[i] = nextCode[lengths[sorted[i]]]++;

    // Codes are read from their first bit on, which the bit buffer holds lowest: a table is indexed
    // by the code reversed, every entry repeated for the bits that follow a shorter code.
    const std::size_t primarySize = std::size_t{1} << primaryBits;
    std::fill(table, table + primarySize, kindInvalid);
    unsigned i = 0;
    for (; i < codes && lengths[sorted[i]] <= primaryBits; ++i) {
        const unsigned length = lengths[sorted[i]];
        const std::uint32_t entry = meanings[sorted[i]] | length;
        for (std::size_t index = reversed(codeOf[i], length); index < primarySize; index += std::size_t{1} << length)
            table[index] = entry;
    }
    // Longer codes in canonical order: those that begin with the same primaryBits bits follow one
    // another, and the last of them is the longest, which sets the size of their secondary table.
    std::size_t used = primarySize;
    while (i < codes) {
        const auto prefixOf = [&](unsigned k) { return codeOf[k] >> (lengths[sorted[k]] - primaryBits); };
        const unsigned prefix = prefixOf(i);
        unsigned end = i + 1;
        while (end < codes && prefixOf(end) == prefix)
            ++end;
        const unsigned secondaryBits = lengths[sorted[end - 1]] - primaryBits;
        const std::size_t secondarySize = std::size_t{1} << secondaryBits;
        const std::size_t secondaryStart = used;
        used += secondarySize;
        std::fill(table + secondaryStart, table + used, kindInvalid);
        table[reversed(prefix, primaryBits)] =
            makeEntry(kindSecondary, static_cast<std::uint32_t>(secondaryStart), secondaryBits) | primaryBits;
        for (; i < end; ++i) {
            const unsigned length = lengths[sorted[i]] - primaryBits;
            const std::uint32_t entry = meanings[sorted[i]] | length;
            const unsigned rest = codeOf[i] & static_cast<unsigned>(lowBits(length));
            for (std::size_t index = reversed(rest, length); index < secondarySize; index += std::size_t{1} << length)
                table[secondaryStart + index] = entry;
        }
    }
    return true;
}

// The order in which a dynamic block's header gives the code lengths of the code length alphabet.
constexpr std::array<std::uint8_t, codeLengthSymbols> codeLengthOrder = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                                         11, 4,  12, 3, 13, 2, 14, 1, 15};

}  // namespace

MemoryInflateInput::MemoryInflateInput(const void* data, std::size_t size)
    : next_(static_cast<const unsigned char*>(data)), left_(size)
{
}

std::ptrdiff_t MemoryInflateInput::read(unsigned char* buffer, std::size_t capacity)
{
    const std::size_t length = std::min(capacity, left_);
    if (length > 0)
        std::memcpy(buffer, next_, length);
    next_ += length;
    left_ -= length;
    return static_cast<std::ptrdiff_t>(length);
}

class Deflate64Decoder::Impl {
public:
    explicit Impl(DeflateVariant variant)
        : variant_(variant), litlenMeanings_(litlenMeanings(variant)), distanceMeanings_(distanceMeanings(variant)),
          codeLengthMeanings_(codeLengthMeanings()), window_(new unsigned char[outputCapacity]),
          input_(new unsigned char[inputCapacity]), fixedLitlen_(litlenTableSize), fixedDistance_(distanceTableSize),
          dynamicLitlen_(litlenTableSize), dynamicDistance_(distanceTableSize), codeLengthTable_(codeLengthTableSize)
    {
        // The fixed code (RFC 1951 3.2.6); litlen 286 and 287 and, in Deflate, distances 30 and 31
        // have codes but no meaning.
        std::array<std::uint8_t, litlenSymbols> lengths{};
        std::fill(lengths.begin(), lengths.begin() + 144, 8);
        std::fill(lengths.begin() + 144, lengths.begin() + 256, 9);
        std::fill(lengths.begin() + 256, lengths.begin() + 280, 7);
        std::fill(lengths.begin() + 280, lengths.end(), 8);
        buildTable(lengths.data(), litlenSymbols, litlenMeanings_, litlenPrimaryBits, false, fixedLitlen_.data());
        std::fill(lengths.begin(), lengths.begin() + distanceSymbols, 5);
        buildTable(lengths.data(), distanceSymbols, distanceMeanings_, distancePrimaryBits, false,
                   fixedDistance_.data());
    }

    InflateResult decode(InflateInput& source, InflateOutput& sink, std::uint64_t limit)
    {
        source_ = &source;
        sink_ = &sink;
        limit_ = limit;
        in_ = input_.get();
        inEnd_ = in_;
        bits_ = 0;
        count_ = 0;
        phantom_ = 0;
        inputEnded_ = false;
        readError_ = false;
        pos_ = 0;
        flushed_ = 0;
        base_ = 0;
        result_ = InflateResult::Done;
        problem_ = "";

        bool last = false;
        do {
            need(3);
            last = take(1) != 0;
            const unsigned type = static_cast<unsigned>(take(2));
            if (overran())
                return truncated();
            bool ok = false;
            if (type == 0)
                ok = storedBlock();
            else if (type == 1)
                ok = huffmanBlock(fixedLitlen_.data(), fixedDistance_.data());
            else if (type == 2)
                ok = dynamicTables() && huffmanBlock(dynamicLitlen_.data(), dynamicDistance_.data());
            else
                ok = fail(InflateResult::Corrupt, "a block of the reserved type 3");
            if (!ok)
                return result_;
        } while (!last);
        if (!handOver())
            return result_;
        return InflateResult::Done;
    }

    std::uint64_t produced() const { return base_ + pos_; }
    const char* problem() const { return problem_; }

private:
    // A stream cut short makes the decoder read zeros past the end (phantom_), which may decode
    // to anything: an error found in them counts as the input ending too early.
    bool fail(InflateResult result, const char* problem)
    {
        if ((result == InflateResult::Corrupt || result == InflateResult::TooLong) && overran())
            return failTruncated();
        result_ = result;
        problem_ = problem;
        return false;
    }
    InflateResult truncated()
    {
        result_ = readError_ ? InflateResult::ReadFailed : InflateResult::Truncated;
        problem_ = readError_ ? "the compressed data could not be read" : "the compressed data ends inside the stream";
        return result_;
    }
    bool failTruncated()
    {
        truncated();
        return false;
    }
    // An invalid code: a table lookup looks at up to 15 bits, which may have been zeros past the end.
    bool failCode(const char* problem)
    {
        if (phantom_ > 0 && count_ < phantom_ + longestCode)
            return failTruncated();
        return fail(InflateResult::Corrupt, problem);
    }

    // Moves what is left of the input to the front of its buffer and reads more behind it; false
    // at the end of the input or on an error.
    bool fillInput()
    {
        if (inputEnded_ || readError_)
            return false;
        const std::size_t kept = static_cast<std::size_t>(inEnd_ - in_);
        std::memmove(input_.get(), in_, kept);
        in_ = input_.get();
        inEnd_ = in_ + kept;
        const std::ptrdiff_t got = source_->read(input_.get() + kept, inputCapacity - kept);
        if (got < 0 || static_cast<std::size_t>(got) > inputCapacity - kept) {
            readError_ = true;
            return false;
        }
        if (got == 0) {
            inputEnded_ = true;
            return false;
        }
        inEnd_ += got;
        return true;
    }

    // Fills the bit buffer to at least 56 bits. Eight input bytes are loaded at once and as many
    // as fit are counted; the bits above the count are those of the next bytes, so loading them
    // again later ORs in the same bits. Past the end of the input the buffer is filled with zero
    // bytes, counted in phantom_: a code is decoded from them only to find that it used them
    // (overran()).
    void refill()
    {
        if (inEnd_ - in_ >= 8) {
            bits_ |= common::littleEndian64(in_) << count_;
            in_ += (63 - count_) >> 3;
            count_ |= 56;
        } else {
            refillSlowly();
        }
    }
    [[gnu::noinline]] void refillSlowly()
    {
        while (inEnd_ - in_ < 8 && fillInput()) {
        }
        if (inEnd_ - in_ >= 8) {
            refill();
            return;
        }
        // The last bytes of the input, then zeros.
        while (count_ < 56) {
            if (in_ < inEnd_) {
                bits_ |= std::uint64_t{*in_++} << count_;
            } else {
                bits_ &= lowBits(count_);
                phantom_ += 8;
            }
            count_ += 8;
        }
    }
    void need(unsigned bits)
    {
        if (count_ < bits)
            refill();
    }
    std::uint64_t take(unsigned bits)
    {
        const std::uint64_t value = bits_ & lowBits(bits);
        bits_ >>= bits;
        count_ -= bits;
        return value;
    }
    // Whether bits past the end of the input were used.
    bool overran() const { return count_ < phantom_; }

    // Hands the bytes produced since the last time to the output and, when the buffer is past its
    // mark, moves the window to its front.
    bool handOver()
    {
        if (pos_ > flushed_ && !sink_->write(window_.get() + flushed_, pos_ - flushed_))
            return fail(InflateResult::WriteFailed, "the output refused the data");
        if (pos_ >= flushMark) {
            const std::size_t shift = pos_ - windowSize;
            std::memmove(window_.get(), window_.get() + shift, windowSize);
            base_ += shift;
            pos_ = windowSize;
        }
        flushed_ = pos_;
        return true;
    }

    // How many more bytes the limit allows.
    std::uint64_t allowed() const { return limit_ - base_ - pos_; }

    bool storedBlock()
    {
        take(count_ & 7);
        need(32);
        const std::uint64_t length = take(16);
        const std::uint64_t complement = take(16);
        if (overran())
            return failTruncated();
        if (length != (~complement & 0xFFFF))
            return fail(InflateResult::Corrupt, "a stored block's length and its complement disagree");
        if (length > allowed())
            return fail(InflateResult::TooLong, "the data is longer than declared");
        std::size_t left = static_cast<std::size_t>(length);
        // The bit buffer holds whole bytes now; the first come from there.
        for (; left > 0 && count_ >= 8; --left) {
            if (count_ - 8 < phantom_)
                return failTruncated();
            if (pos_ >= flushMark && !handOver())
                return false;
            window_[pos_++] = static_cast<unsigned char>(take(8));
        }
        if (left == 0)
            return true;
        // The bit buffer is empty; the bits it held above its count are stale once the input is
        // read past them.
        bits_ = 0;
        while (left > 0) {
            if (in_ == inEnd_ && !fillInput())
                return failTruncated();
            if (pos_ >= flushMark && !handOver())
                return false;
            const std::size_t length =
                std::min({left, static_cast<std::size_t>(inEnd_ - in_), outputCapacity - copyOverrun - pos_});
            std::memcpy(window_.get() + pos_, in_, length);
            in_ += length;
            pos_ += length;
            left -= length;
        }
        return true;
    }

    // Reads a dynamic block's header (RFC 1951 3.2.7) and builds its tables.
    bool dynamicTables()
    {
        need(14);
        const unsigned litlenCount = static_cast<unsigned>(take(5)) + 257;
        const unsigned distanceCount = static_cast<unsigned>(take(5)) + 1;
        const unsigned codeLengthCount = static_cast<unsigned>(take(4)) + 4;
        if (litlenCount > 286)
            return fail(InflateResult::Corrupt, "a dynamic block declares more than 286 length codes");
        if (variant_ == DeflateVariant::Deflate && distanceCount > 30)
            return fail(InflateResult::Corrupt, "a dynamic block declares more than 30 distance codes");

        std::array<std::uint8_t, litlenSymbols> codeLengthLengths{};
        for (unsigned i = 0; i < codeLengthCount; ++i) {
            need(3);
            codeLengthLengths[codeLengthOrder[i]] = static_cast<std::uint8_t>(take(3));
        }
        if (overran())
            return failTruncated();
        if (!buildTable(codeLengthLengths.data(), codeLengthSymbols, codeLengthMeanings_, codeLengthPrimaryBits, false,
                        codeLengthTable_.data()))
            return fail(InflateResult::Corrupt, "invalid code lengths for the code length alphabet");

        // Literal/length and distance lengths form one sequence; a repeat may run from one into the
        // other.
        std::array<std::uint8_t, litlenSymbols + distanceSymbols> lengths{};
        const unsigned total = litlenCount + distanceCount;
        unsigned n = 0;
        while (n < total) {
            need(14);  // a code of up to 7 bits and up to 7 extra bits
            const std::uint32_t entry = codeLengthTable_[bits_ & lowBits(codeLengthPrimaryBits)];
            if ((entry & kindMask) != kindLiteral)
                return failCode("an invalid code in the code lengths");
            take(codeBitsOf(entry));
            const unsigned symbol = valueOf(entry);
            if (symbol < 16) {
                lengths[n++] = static_cast<std::uint8_t>(symbol);
            } else {
                std::uint8_t value = 0;
                unsigned repeat = 0;
                if (symbol == 16) {
                    if (n == 0)
                        return fail(InflateResult::Corrupt, "a code length repeat with no length before it");
                    value = lengths[n - 1];
                    repeat = 3 + static_cast<unsigned>(take(2));
                } else if (symbol == 17) {
                    repeat = 3 + static_cast<unsigned>(take(3));
                } else {
                    repeat = 11 + static_cast<unsigned>(take(7));
                }
                if (repeat > total - n)
                    return fail(InflateResult::Corrupt, "code length repeats run past the last symbol");
                std::fill_n(lengths.begin() + n, repeat, value);
                n += repeat;
            }
            if (overran())
                return failTruncated();
        }
        if (lengths[256] == 0)
            return fail(InflateResult::Corrupt, "a dynamic block without an end-of-block code");
        if (!buildTable(lengths.data(), litlenCount, litlenMeanings_, litlenPrimaryBits, true, dynamicLitlen_.data()))
            return fail(InflateResult::Corrupt, "invalid literal/length code lengths");
        if (!buildTable(lengths.data() + litlenCount, distanceCount, distanceMeanings_, distancePrimaryBits, true,
                        dynamicDistance_.data()))
            return fail(InflateResult::Corrupt, "invalid distance code lengths");
        return true;
    }

    // Decodes the symbols of one block up to its end-of-block code. The state lives in locals here:
    // the output is written through unsigned char pointers, which may alias any member, so members
    // would be reloaded after every byte.
    bool huffmanBlock(const std::uint32_t* litlen, const std::uint32_t* distances)
    {
        const unsigned char* in = in_;
        const unsigned char* inEnd = inEnd_;
        std::uint64_t bits = bits_;
        unsigned count = count_;
        unsigned phantom = phantom_;
        unsigned char* const window = window_.get();
        std::size_t pos = pos_;
        std::uint64_t allowedEnd = limit_ - base_;  // pos may not pass it

        const auto save = [&] {
            in_ = in;
            bits_ = bits;
            count_ = count;
            pos_ = pos;
        };
        const auto refillBits = [&] {
            if (inEnd - in >= 8) {
                bits |= common::littleEndian64(in) << count;
                in += (63 - count) >> 3;
                count |= 56;
            } else {
                save();
                refillSlowly();
                in = in_;
                inEnd = inEnd_;
                bits = bits_;
                count = count_;
                phantom = phantom_;
            }
        };
        const auto drop = [&](unsigned n) {
            bits >>= n;
            count -= n;
        };

        for (;;) {
            if (pos >= flushMark) {
                save();
                if (!handOver())
                    return false;
                pos = pos_;
                allowedEnd = limit_ - base_;
            }
            refillBits();
            std::uint32_t entry = litlen[bits & lowBits(litlenPrimaryBits)];
            if ((entry & kindMask) == kindSecondary) {
                drop(litlenPrimaryBits);
                entry = litlen[valueOf(entry) + (bits & lowBits(extraBitsOf(entry)))];
            }
            if ((entry & kindMask) == kindLiteral) {
                drop(codeBitsOf(entry));
                if (count < phantom || pos >= allowedEnd) {
                    save();
                    return fail(InflateResult::TooLong, "the data is longer than declared");
                }
                window[pos++] = static_cast<unsigned char>(valueOf(entry));
                continue;
            }
            if ((entry & kindMask) != kindBase) {
                drop(codeBitsOf(entry));
                save();
                if ((entry & kindMask) != kindEndOfBlock)
                    return failCode("an invalid literal/length code");
                return !overran() || failTruncated();
            }
            const std::size_t length =
                valueOf(entry) + static_cast<std::size_t>((bits >> codeBitsOf(entry)) & lowBits(extraBitsOf(entry)));
            drop(codeBitsOf(entry) + extraBitsOf(entry));

            if (count < 32)
                refillBits();  // a distance code of up to 15 bits and up to 14 extra bits follow
            entry = distances[bits & lowBits(distancePrimaryBits)];
            if ((entry & kindMask) == kindSecondary) {
                drop(distancePrimaryBits);
                entry = distances[valueOf(entry) + (bits & lowBits(extraBitsOf(entry)))];
            }
            if ((entry & kindMask) != kindBase) {
                save();
                return failCode("an invalid distance code");
            }
            const std::size_t distance =
                valueOf(entry) + static_cast<std::size_t>((bits >> codeBitsOf(entry)) & lowBits(extraBitsOf(entry)));
            drop(codeBitsOf(entry) + extraBitsOf(entry));
            if (count < phantom) {
                save();
                return failTruncated();
            }
            // The window holds all that was produced, or at least the last 64 KiB of it.
            if (distance > pos) {
                save();
                return fail(InflateResult::Corrupt, "a distance reaches back before the start of the data");
            }
            if (length > allowedEnd - pos) {
                save();
                return fail(InflateResult::TooLong, "the data is longer than declared");
            }

            // Copies in 16- or 8-byte steps where the source lies that far back, running over the end
            // by up to 15 bytes (room is left for it); byte by byte where the copy repeats a shorter
            // pattern.
            unsigned char* to = window + pos;
            const unsigned char* from = to - distance;
            unsigned char* const end = to + length;
            if (distance >= 16) {
                do {
                    std::memcpy(to, from, 16);
                    to += 16;
                    from += 16;
                } while (to < end);
            } else if (distance >= 8) {
                do {
                    std::memcpy(to, from, 8);
                    to += 8;
                    from += 8;
                } while (to < end);
            } else if (distance == 1) {
                std::memset(to, *from, length);
            } else {
                do {
                    *to++ = *from++;
                } while (to < end);
            }
            pos += length;
        }
    }

    const DeflateVariant variant_;
    const SymbolEntries litlenMeanings_;
    const SymbolEntries distanceMeanings_;
    const SymbolEntries codeLengthMeanings_;
    std::unique_ptr<unsigned char[]> window_;
    std::unique_ptr<unsigned char[]> input_;
    std::vector<std::uint32_t> fixedLitlen_;
    std::vector<std::uint32_t> fixedDistance_;
    std::vector<std::uint32_t> dynamicLitlen_;
    std::vector<std::uint32_t> dynamicDistance_;
    std::vector<std::uint32_t> codeLengthTable_;

    InflateInput* source_ = nullptr;
    InflateOutput* sink_ = nullptr;
    std::uint64_t limit_ = 0;
    const unsigned char* in_ = nullptr;
    const unsigned char* inEnd_ = nullptr;
    std::uint64_t bits_ = 0;
    unsigned count_ = 0;    // bits held in bits_
    unsigned phantom_ = 0;  // of them, the zero bits added past the end of the input
    bool inputEnded_ = false;
    bool readError_ = false;
    std::size_t pos_ = 0;      // where the next byte goes in window_
    std::size_t flushed_ = 0;  // window_ up to here has been handed over
    std::uint64_t base_ = 0;   // bytes produced before window_[0]
    InflateResult result_ = InflateResult::Done;
    const char* problem_ = "";
};

Deflate64Decoder::Deflate64Decoder(DeflateVariant variant) : impl_(std::make_unique<Impl>(variant)) {}

Deflate64Decoder::~Deflate64Decoder() = default;

InflateResult Deflate64Decoder::decode(InflateInput& input, InflateOutput& output, std::uint64_t outputLimit)
{
    return impl_->decode(input, output, outputLimit);
}

std::uint64_t Deflate64Decoder::produced() const
{
    return impl_->produced();
}

const char* Deflate64Decoder::problem() const
{
    return impl_->problem();
}

}  // namespace archiver

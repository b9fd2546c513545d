/*
 * Checks whether bytes are UTF-8 and measures characters of the East Asian code pages by the shape
 * of their bytes alone, so that nameAsUtf8 can keep a UTF-8 name as it is and send any other name
 * to the GB18030 decoding in decodeName.
 */
#include "common/text_encoding.h"

#include <cstdint>

namespace common {

namespace {

bool inRange(unsigned char byte, unsigned char low, unsigned char high)
{
    return byte >= low && byte <= high;
}

}  // namespace

bool isValidUtf8(std::string_view bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        const unsigned char lead = *p;
        int continuation = 0;
        std::uint32_t codePoint = 0;
        if (lead < 0x80) {
            ++p;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            continuation = 1;
            codePoint = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            continuation = 2;
            codePoint = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            continuation = 3;
            codePoint = lead & 0x07;
        } else {
            return false;
        }
        // Fewer bytes follow the lead than it promises: a name ending in E4 B8 has end - p of 2
        // with continuation 2, so it is rejected.
        if (end - p <= continuation)
            return false;
        for (int i = 1; i <= continuation; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (p[i] & 0x3F);
        }
        // The smallest code point each length may carry, indexed by continuation. C0 80 decodes to
        // 0, below 0x80, and is rejected as overlong; ED A0 80 decodes to 0xD800 and is rejected
        // as a surrogate.
        static const std::uint32_t smallest[] = {0, 0x80, 0x800, 0x10000};
        if (codePoint < smallest[continuation] || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
            return false;
        p += continuation + 1;
    }
    return true;
}

std::size_t characterLength(std::string_view bytes, std::size_t at, NameEncoding encoding)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[at + i]); };
    // When at equals the size, no byte is read and 0 comes back.
    const std::size_t left = bytes.size() - at;
    if (left == 0)
        return 0;
    if (byte(0) < 0x80)
        return 1;
    switch (encoding) {
    case NameEncoding::Utf8:
    case NameEncoding::Gb18030:
        // Utf8 shares GB18030's shapes; a lead of 0x80 or 0xFF starts no character.
        if (!inRange(byte(0), 0x81, 0xFE) || left < 2)
            return 0;
        if (inRange(byte(1), 0x40, 0x7E) || inRange(byte(1), 0x80, 0xFE))
            return 2;
        // The four-byte form alternates lead and digit bytes, as in 81 30 81 30; a digit second
        // byte without the rest gives 0.
        if (inRange(byte(1), 0x30, 0x39) && left >= 4 && inRange(byte(2), 0x81, 0xFE) && inRange(byte(3), 0x30, 0x39))
            return 4;
        return 0;
    case NameEncoding::Big5:
        return inRange(byte(0), 0x81, 0xFE) && left >= 2 &&
                       (inRange(byte(1), 0x40, 0x7E) || inRange(byte(1), 0xA1, 0xFE))
                   ? 2
                   : 0;
    case NameEncoding::ShiftJis:
        if (inRange(byte(0), 0xA1, 0xDF))
            return 1;  // half-width katakana
        return (inRange(byte(0), 0x81, 0x9F) || inRange(byte(0), 0xE0, 0xFC)) && left >= 2 &&
                       (inRange(byte(1), 0x40, 0x7E) || inRange(byte(1), 0x80, 0xFC))
                   ? 2
                   : 0;
    case NameEncoding::Cp949:
        return inRange(byte(0), 0x81, 0xFE) && left >= 2 &&
                       (inRange(byte(1), 0x41, 0x5A) || inRange(byte(1), 0x61, 0x7A) || inRange(byte(1), 0x81, 0xFE))
                   ? 2
                   : 0;
    }
    return 0;
}

std::string decodeGb18030(std::string_view bytes)
{
    return decodeName(bytes, NameEncoding::Gb18030);
}

std::string nameAsUtf8(std::string_view rawName)
{
    // Valid UTF-8, pure ASCII included, is kept unchanged and never reaches the code page
    // decoding.
    return isValidUtf8(rawName) ? std::string(rawName) : decodeGb18030(rawName);
}

}  // namespace common

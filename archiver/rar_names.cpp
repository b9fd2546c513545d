/*
 * Converts between the wide names of the unrar library and bytes. rarNameToBytes joins UTF-16
 * surrogate pairs where wchar_t has 16 bits, restores the bytes unrar marked as undecodable, and
 * encodes everything else as UTF-8 through appendUtf8. utf8ToWide goes the other way and refuses
 * any malformed input. windowsLinkTargetToUnix only rewrites separators and marks absolute
 * targets.
 */
#include "archiver/rar_names.h"

#include <cstdint>

namespace archiver {

namespace {

constexpr std::uint32_t kMappedStringMark = 0xFFFE;
constexpr std::uint32_t kMappedByteFirst = 0xE080;  // U+E000 + 0x80: only high bytes are mapped
constexpr std::uint32_t kMappedByteLast = 0xE0FF;
// Lone surrogates and values past U+10FFFF have no UTF-8 form and become U+FFFD.
constexpr std::uint32_t kReplacement = 0xFFFD;

void appendUtf8(std::string& out, std::uint32_t c)
{
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
        c = kReplacement;
    // The one-to-four-byte forms: U+00E9 gives 0xC0|3, 0x80|0x29, which is C3 A9.
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

std::string rarNameToBytes(const wchar_t* name, std::size_t capacity)
{
    std::string out;
    bool mapped = false;
    // Stops at capacity or at the first NUL, whichever comes first.
    for (std::size_t i = 0; i < capacity && name[i] != 0; ++i) {
        auto c = static_cast<std::uint32_t>(name[i]);
        // Where wide characters are UTF-16 (Windows), a character beyond U+FFFF comes as two.
        if (sizeof(wchar_t) == 2 && c >= 0xD800 && c <= 0xDBFF && i + 1 < capacity) {
            const auto low = static_cast<std::uint32_t>(name[i + 1]);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // A pair such as D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600. A high
                // surrogate without a low one after it stays alone and ends up as U+FFFD.
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        // Once the mark is seen it holds for the rest of the name, and the mark itself adds
        // nothing to the output.
        if (c == kMappedStringMark) {
            mapped = true;
        } else if (mapped && c >= kMappedByteFirst && c <= kMappedByteLast) {
            // Only U+E080 to U+E0FF come back as bytes: U+E0C4 becomes byte C4. Other private-use
            // characters are encoded as UTF-8.
            out += static_cast<char>(c - 0xE000);
        } else {
            appendUtf8(out, c);
        }
    }
    return out;
}

std::optional<std::wstring> utf8ToWide(const std::string& text)
{
    std::wstring wide;
    wide.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        std::size_t length = 0;
        std::uint32_t c = 0;
        if (lead < 0x80) {
            length = 1;
            c = lead;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            c = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            c = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            c = lead & 0x07;
        } else {
            return std::nullopt;
        }
        // A sequence cut off by the end of the text fails the whole conversion.
        if (at + length > text.size())
            return std::nullopt;
        for (std::size_t index = at + 1; index < at + length; ++index) {
            const auto next = static_cast<unsigned char>(text[index]);
            if ((next & 0xC0) != 0x80)
                return std::nullopt;
            c = (c << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and values beyond U+10FFFF are not UTF-8.
        const std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        // E0 80 80 decodes to 0, below the 0x800 that three bytes must reach, so it is refused as
        // overlong.
        if (c < smallest[length] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
            return std::nullopt;
        // Where wchar_t has 16 bits, U+1F600 is written as the pair D83D DE00.
        if (sizeof(wchar_t) == 2 && c >= 0x10000) {
            wide += static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
            wide += static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            wide += static_cast<wchar_t>(c);
        }
        at += length;
    }
    return wide;
}

std::string windowsLinkTargetToUnix(const std::string& target)
{
    std::string unix = target;
    for (char& c : unix) {
        if (c == '\\')
            c = '/';
    }
    const bool ntPrefix = unix.rfind("/?"
                                     "?/",
                                     0) == 0 /* "\\??\\" */;
    const std::string rest = ntPrefix ? unix.substr(4) : unix;
    const bool drive = rest.size() >= 2 && rest[1] == ':' &&
                       ((rest[0] >= 'A' && rest[0] <= 'Z') || (rest[0] >= 'a' && rest[0] <= 'z'));
    if (ntPrefix || drive)
        return "/" + rest;
    return unix;  // relative, or already starting with "/"
}

}  // namespace archiver

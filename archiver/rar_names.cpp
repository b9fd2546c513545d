#include "archiver/rar_names.h"

#include <cstdint>

namespace archiver {

namespace {

constexpr std::uint32_t kMappedStringMark = 0xFFFE;
constexpr std::uint32_t kMappedByteFirst = 0xE080;  // U+E000 + 0x80: only high bytes are mapped
constexpr std::uint32_t kMappedByteLast = 0xE0FF;
constexpr std::uint32_t kReplacement = 0xFFFD;

void appendUtf8(std::string& out, std::uint32_t c)
{
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
        c = kReplacement;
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
    for (std::size_t i = 0; i < capacity && name[i] != 0; ++i) {
        const auto c = static_cast<std::uint32_t>(name[i]);
        if (c == kMappedStringMark) {
            mapped = true;
        } else if (mapped && c >= kMappedByteFirst && c <= kMappedByteLast) {
            out += static_cast<char>(c - 0xE000);
        } else {
            appendUtf8(out, c);
        }
    }
    return out;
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

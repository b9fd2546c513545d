// GB18030 names decoded with Windows' own code page 54936: Windows has no iconv.

#include <windows.h>

#include "common/text_encoding.h"
#include "common/windows/wide_text.h"

namespace common {

namespace {

constexpr std::string_view replacementCharacter = "\xEF\xBF\xBD";
constexpr UINT gb18030CodePage = 54936;
constexpr UINT gbkCodePage = 936;

// Every Windows since XP has GB18030; Wine (8) has only GBK, its two-byte part, which is what
// Chinese Windows archivers write.
UINT chineseCodePage()
{
    static const UINT codePage = ::IsValidCodePage(gb18030CodePage) != 0 ? gb18030CodePage : gbkCodePage;
    return codePage;
}

bool inRange(unsigned char byte, unsigned char low, unsigned char high)
{
    return byte >= low && byte <= high;
}

// Length of the GB18030 sequence that starts at bytes[at] by its shape (one byte below 0x80; a lead
// byte and a trail byte; or lead, digit, lead, digit), or 0 when no sequence can start there.
std::size_t sequenceLength(std::string_view bytes, std::size_t at)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[at + i]); };
    const std::size_t left = bytes.size() - at;
    if (byte(0) < 0x80)
        return 1;
    if (!inRange(byte(0), 0x81, 0xFE) || left < 2)
        return 0;
    if (inRange(byte(1), 0x40, 0x7E) || inRange(byte(1), 0x80, 0xFE))
        return 2;
    if (inRange(byte(1), 0x30, 0x39) && left >= 4 && inRange(byte(2), 0x81, 0xFE) && inRange(byte(3), 0x30, 0x39))
        return 4;
    return 0;
}

}  // namespace

std::string decodeGb18030(std::string_view bytes)
{
    std::string result;
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t length = sequenceLength(bytes, at);
        if (length == 1) {
            result += bytes[at++];  // ASCII is itself
            continue;
        }
        wchar_t wide[2];
        const int count = length == 0 ? 0
                                      : ::MultiByteToWideChar(chineseCodePage(), MB_ERR_INVALID_CHARS,
                                                              bytes.data() + at, static_cast<int>(length), wide, 2);
        if (count <= 0) {
            // An invalid or truncated sequence: mark it and go on with the next byte.
            result += replacementCharacter;
            ++at;
            continue;
        }
        result += utf8Text(std::wstring_view(wide, static_cast<std::size_t>(count)));
        at += length;
    }
    return result;
}

}  // namespace common

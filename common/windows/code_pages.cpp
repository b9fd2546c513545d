// Names in the code pages of Chinese, Japanese and Korean Windows decoded with Windows' own code
// pages: Windows has no iconv.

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

UINT codePageOf(NameEncoding encoding)
{
    switch (encoding) {
    case NameEncoding::Big5:
        return 950;
    case NameEncoding::ShiftJis:
        return 932;
    case NameEncoding::Cp949:
        return 949;
    case NameEncoding::Utf8:
    case NameEncoding::Gb18030:
        break;
    }
    return chineseCodePage();
}

}  // namespace

std::string decodeName(std::string_view bytes, NameEncoding encoding)
{
    if (encoding == NameEncoding::Utf8 && isValidUtf8(bytes))
        return std::string(bytes);
    const UINT codePage = codePageOf(encoding);
    std::string result;
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t length = characterLength(bytes, at, encoding);
        if (length == 1 && static_cast<unsigned char>(bytes[at]) < 0x80) {
            result += bytes[at++];  // ASCII is itself
            continue;
        }
        // One character at a time: the code page's own decoding of a bad sequence would swallow
        // the byte after it, which may be the "\" of a separator.
        wchar_t wide[2];
        const int count = length == 0 ? 0
                                      : ::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data() + at,
                                                              static_cast<int>(length), wide, 2);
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

std::optional<std::u32string> codePointsOf(std::string_view bytes, NameEncoding encoding)
{
    if (bytes.empty())
        return std::u32string();
    const int size = static_cast<int>(bytes.size());
    std::wstring wide(bytes.size(), L'\0');  // never more UTF-16 units than bytes in these code pages
    const int count =
        ::MultiByteToWideChar(codePageOf(encoding), MB_ERR_INVALID_CHARS, bytes.data(), size, wide.data(), size);
    if (count <= 0)
        return std::nullopt;
    std::u32string codePoints;
    for (int i = 0; i < count; ++i) {
        char32_t unit = wide[static_cast<std::size_t>(i)];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < count) {
            const char32_t low = wide[static_cast<std::size_t>(i + 1)];
            if (low >= 0xDC00 && low <= 0xDFFF) {
                unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        codePoints += unit;
    }
    return codePoints;
}

}  // namespace common

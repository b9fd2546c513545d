/*
 * Converts between UTF-8 and UTF-16 with the Windows conversion functions in two calls each: the
 * first, with no buffer, measures the result, and the second fills a buffer of exactly that
 * length.
 */
#include "common/windows/wide_text.h"

#include <windows.h>

#include <algorithm>
#include <climits>

namespace common {

std::wstring wideText(std::string_view utf8)
{
    // Empty input, input longer than an int can count, and a failed measurement all give an empty
    // string.
    if (utf8.empty() || utf8.size() > INT_MAX)
        return {};
    const int size = static_cast<int>(utf8.size());
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    if (length <= 0)
        return {};
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
    return wide;
}

std::string utf8Text(std::wstring_view wide)
{
    if (wide.empty() || wide.size() > INT_MAX)
        return {};
    const int size = static_cast<int>(wide.size());
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    if (length <= 0)
        return {};
    std::string utf8(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), length, nullptr, nullptr);
    return utf8;
}

std::wstring widePath(std::string_view utf8Path)
{
    std::wstring path = wideText(utf8Path);
    // Only the slashes change; an empty result from wideText stays empty.
    std::replace(path.begin(), path.end(), L'/', L'\\');
    return path;
}

}  // namespace common

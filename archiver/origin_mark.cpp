/*
 * Decides whether an archive's Zone.Identifier text may be copied to the extracted files:
 * originMarkToPass lowers the text's case, then needs hasLine to find both a "[zonetransfer]" line
 * and a "zoneid=" line with digits only, and returns the caller's text rather than the lowered
 * copy.
 */
#include "archiver/origin_mark.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace archiver {

namespace {

std::string lowered(std::string_view text)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// Whether a line of the text, blanks around it aside, is a section header or a ZoneId with digits.
bool hasLine(const std::string& text, bool (*matches)(std::string_view line))
{
    std::size_t start = 0;
    // The <= also tests the text after the last newline, which is an empty line when the text ends
    // in one.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string_view line(text.data() + start, end - start);
        while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back())))
            line.remove_suffix(1);
        while (!line.empty() && std::isspace(static_cast<unsigned char>(line.front())))
            line.remove_prefix(1);
        if (matches(line))
            return true;
        start = end + 1;
    }
    return false;
}

bool isZoneTransferHeader(std::string_view line)
{
    return line == "[zonetransfer]";
}

bool isZoneId(std::string_view line)
{
    constexpr std::string_view key = "zoneid=";
    // An empty value is refused, since "zoneid=" alone names no zone; the prefix is checked on
    // lowered text, so "ZoneId=" matches.
    if (line.substr(0, key.size()) != key || line.size() == key.size())
        return false;
    const std::string_view value = line.substr(key.size());
    return std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::optional<std::string> originMarkToPass(const std::optional<std::string>& archiveStream)
{
    if (!archiveStream || archiveStream->empty() || archiveStream->size() > longestOriginMark)
        return std::nullopt;
    // Lowering first makes both line tests blind to case, as "[ZoneTransfer]" and "ZoneId=3" are
    // written.
    const std::string text = lowered(*archiveStream);
    if (text.find('\0') != std::string::npos || !hasLine(text, isZoneTransferHeader) || !hasLine(text, isZoneId))
        return std::nullopt;
    return archiveStream;
}

}  // namespace archiver

/*
 * Writes and reads the tagged lines that the archiver adds to its standard error. There are three
 * kinds of line: failure cause, written totals and own folder. Each has a writer that builds tag +
 * payload + "\n" and a reader that takes the payload of the last line that the tag starts, using
 * lastTaggedLine. Both cause directions search one table, so a spelling written by one side reads
 * back as the same cause on the other.
 */
#include "common/archiver_contract.h"

#include <array>
#include <charconv>
#include <utility>

namespace common {

namespace {

// Seven distinct causes, each with a distinct spelling, so a lookup in either direction finds at
// most one match.
constexpr std::array<std::pair<FailureCause, std::string_view>, 7> spellings{{
    {FailureCause::none, "none"},
    {FailureCause::unsupportedFormat, "unsupported-format"},
    {FailureCause::encrypted7zUnsupported, "encrypted-7z"},
    {FailureCause::missingVolume, "missing-volume"},
    {FailureCause::damaged, "damaged"},
    {FailureCause::diskFull, "disk-full"},
    {FailureCause::writeFailed, "write-failed"},
}};

// What follows tag on the last line of errorOutput that it starts; nothing when no line does.
std::optional<std::string_view> lastTaggedLine(std::string_view errorOutput, std::string_view tag)
{
    std::optional<std::string_view> last;
    // For "a\nb\n" the loop sees "a" and "b". After the final break, start equals size and the
    // loop stops, so no empty last line is examined.
    for (std::size_t start = 0; start < errorOutput.size();) {
        const std::size_t lineBreak = errorOutput.find('\n', start);
        const std::size_t end = lineBreak == std::string_view::npos ? errorOutput.size() : lineBreak;
        std::string_view line = errorOutput.substr(start, end - start);
        if (line.ends_with('\r'))  // a console that writes CR LF
            line.remove_suffix(1);
        // A later match overwrites an earlier one, which keeps only the last tagged line.
        if (line.starts_with(tag))
            last = line.substr(tag.size());
        start = end + 1;
    }
    return last;
}

// A decimal number that takes all of text.
std::optional<std::uint64_t> wholeNumber(std::string_view text)
{
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars takes no sign, blank or prefix, and it reports a value above 2^64-1 as out of
    // range. So "12x", " 12" and "-1" all give nothing.
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

}  // namespace

std::string_view wireSpelling(FailureCause cause)
{
    for (const auto& [known, spelling] : spellings) {
        if (known == cause)
            return spelling;
    }
    // Reached only by a value outside the table's seven causes.
    return "none";
}

std::optional<FailureCause> causeFromWireSpelling(std::string_view spelling)
{
    for (const auto& [cause, known] : spellings) {
        if (known == spelling)
            return cause;
    }
    return std::nullopt;
}

std::string causeLine(FailureCause cause)
{
    return std::string(causeLineTag) + std::string(wireSpelling(cause)) + "\n";
}

std::optional<FailureCause> lastFailureCause(std::string_view errorOutput)
{
    // Line by line; a line is a cause line when the tag starts it. Only the last one counts.
    const std::optional<std::string_view> lastSpelling = lastTaggedLine(errorOutput, causeLineTag);
    if (!lastSpelling)
        return std::nullopt;
    // The last cause line decides alone: if its spelling is unknown the result is nothing, even
    // when an earlier cause line was known.
    return causeFromWireSpelling(*lastSpelling);
}

std::string writtenLine(const WrittenTotals& totals)
{
    return std::string(writtenLineTag) + std::to_string(totals.entries) + " " + std::to_string(totals.bytes) + "\n";
}

std::optional<WrittenTotals> lastWrittenTotals(std::string_view errorOutput)
{
    const std::optional<std::string_view> numbers = lastTaggedLine(errorOutput, writtenLineTag);
    if (!numbers)
        return std::nullopt;
    // The split is at the first blank: "12 40960" gives entries 12 and bytes 40960. "12  40960"
    // fails because the bytes part starts with a blank.
    const std::size_t blank = numbers->find(' ');
    if (blank == std::string_view::npos)
        return std::nullopt;
    const std::optional<std::uint64_t> entries = wholeNumber(numbers->substr(0, blank));
    const std::optional<std::uint64_t> bytes = wholeNumber(numbers->substr(blank + 1));
    if (!entries || !bytes)
        return std::nullopt;
    return WrittenTotals{*entries, *bytes};
}

std::string ownFolderLine(const std::string& folderName)
{
    return std::string(ownFolderLineTag) + folderName + "\n";
}

std::optional<std::string> lastOwnFolder(std::string_view errorOutput)
{
    const std::optional<std::string_view> name = lastTaggedLine(errorOutput, ownFolderLineTag);
    // A tag followed by nothing counts as no own-folder line.
    if (!name || name->empty())
        return std::nullopt;
    return std::string(*name);
}

}  // namespace common

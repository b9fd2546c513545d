#include "common/archiver_contract.h"

#include <array>
#include <utility>

namespace common {

namespace {

constexpr std::array<std::pair<FailureCause, std::string_view>, 7> spellings{{
    {FailureCause::none, "none"},
    {FailureCause::unsupportedFormat, "unsupported-format"},
    {FailureCause::encrypted7zUnsupported, "encrypted-7z"},
    {FailureCause::missingVolume, "missing-volume"},
    {FailureCause::damaged, "damaged"},
    {FailureCause::diskFull, "disk-full"},
    {FailureCause::writeFailed, "write-failed"},
}};

}  // namespace

std::string_view wireSpelling(FailureCause cause)
{
    for (const auto& [known, spelling] : spellings) {
        if (known == cause)
            return spelling;
    }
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
    std::optional<std::string_view> lastSpelling;
    for (std::size_t start = 0; start < errorOutput.size();) {
        const std::size_t lineBreak = errorOutput.find('\n', start);
        const std::size_t end = lineBreak == std::string_view::npos ? errorOutput.size() : lineBreak;
        std::string_view line = errorOutput.substr(start, end - start);
        if (line.ends_with('\r'))  // a console that writes CR LF
            line.remove_suffix(1);
        if (line.starts_with(causeLineTag))
            lastSpelling = line.substr(causeLineTag.size());
        start = end + 1;
    }
    if (!lastSpelling)
        return std::nullopt;
    return causeFromWireSpelling(*lastSpelling);
}

}  // namespace common

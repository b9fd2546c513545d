/*
 * Turns ExtractionRecord rows into tab-separated lines and back. lineOf writes eight fields,
 * recordOfLine splits and checks them, and fileText and recordsOfText add the header and line
 * breaks. Kinds and reasons become codeOf's fixed numbers, found again by scanning the
 * allRecordKinds and allFailureKinds arrays. Names are escaped so that no field holds a tab or a
 * line break.
 */
#include "extract/record_lines.h"

#include <array>
#include <charconv>
#include <cstdint>

namespace record_lines {

namespace {

// The numbers the file gives each row kind and each reason. They are the file's, not the enums'
// order: a reason added in the middle of FailureKind must not change what older files say.
int codeOf(RecordKind kind)
{
    // A value outside the enum gets 0, which no kind is given, so a row written with it reads back
    // as nothing.
    switch (kind) {
    case RecordKind::handled:
        return 1;
    case RecordKind::passwordCancelled:
        return 2;
    }
    return 0;
}

int codeOf(FailureKind kind)
{
    switch (kind) {
    case FailureKind::archiverNotStarted:
        return 1;
    case FailureKind::archiverUnresponsive:
        return 2;
    case FailureKind::interrupted:
        return 3;
    case FailureKind::filesSkipped:
        return 4;
    case FailureKind::encrypted7zUnsupported:
        return 5;
    case FailureKind::unsupportedFormat:
        return 6;
    case FailureKind::missingVolume:
        return 7;
    case FailureKind::damaged:
        return 8;
    case FailureKind::diskFull:
        return 9;
    case FailureKind::writeFailed:
        return 10;
    case FailureKind::cannotOpen:
        return 11;
    case FailureKind::badCommandLine:
        return 12;
    case FailureKind::outOfMemory:
        return 13;
    case FailureKind::cannotCreate:
        return 14;
    case FailureKind::nothingToExtract:
        return 15;
    case FailureKind::passwordNeeded:
        return 16;
    case FailureKind::wrongPassword:
        return 17;
    case FailureKind::otherExitCode:
        return 18;
    case FailureKind::archiverNotInstalled:
        return 19;
    case FailureKind::noFreeSpace:
        return 20;
    case FailureKind::nestedTooDeep:
        return 21;
    case FailureKind::tooManyNested:
        return 22;
    case FailureKind::tooManyFilesExtracted:
        return 23;
    case FailureKind::tooMuchDataExtracted:
        return 24;
    case FailureKind::alreadyFiled:
        return 25;
    case FailureKind::severalPasswords:
        return 26;
    case FailureKind::passwordCancelled:
        return 27;
    }
    // 0 is also what lineOf writes as the reason of an extracted row; it is never looked up for
    // one.
    return 0;
}

// Every value of the enums, to find the one a number stands for.
constexpr std::array allRecordKinds = {RecordKind::handled, RecordKind::passwordCancelled};
// Must list every FailureKind: a kind missing here is still written, but its rows no longer read
// back.
constexpr std::array allFailureKinds = {
    FailureKind::archiverNotStarted,
    FailureKind::archiverUnresponsive,
    FailureKind::interrupted,
    FailureKind::filesSkipped,
    FailureKind::encrypted7zUnsupported,
    FailureKind::unsupportedFormat,
    FailureKind::missingVolume,
    FailureKind::damaged,
    FailureKind::diskFull,
    FailureKind::writeFailed,
    FailureKind::cannotOpen,
    FailureKind::badCommandLine,
    FailureKind::outOfMemory,
    FailureKind::cannotCreate,
    FailureKind::nothingToExtract,
    FailureKind::passwordNeeded,
    FailureKind::wrongPassword,
    FailureKind::otherExitCode,
    FailureKind::archiverNotInstalled,
    FailureKind::noFreeSpace,
    FailureKind::nestedTooDeep,
    FailureKind::tooManyNested,
    FailureKind::tooManyFilesExtracted,
    FailureKind::tooMuchDataExtracted,
    FailureKind::alreadyFiled,
    FailureKind::severalPasswords,
    FailureKind::passwordCancelled,
};

// Asks codeOf of each kind in turn until one matches; for instance, code 17 meets wrongPassword.
template <typename Kind, std::size_t count>
std::optional<Kind> kindOfCode(const std::array<Kind, count>& all, int code)
{
    for (const Kind kind : all) {
        if (codeOf(kind) == code)
            return kind;
    }
    return std::nullopt;
}

// Escapes only the backslash and the three characters that could split a field or a line; every
// other byte passes unchanged. A tab between a and b becomes the four characters a, backslash, t,
// b.
void appendEscaped(std::string& line, std::string_view name)
{
    for (const char c : name) {
        switch (c) {
        case '\\':
            line += "\\\\";
            break;
        case '\t':
            line += "\\t";
            break;
        case '\n':
            line += "\\n";
            break;
        case '\r':
            line += "\\r";
            break;
        default:
            line.push_back(c);
        }
    }
}

// Undoes appendEscaped. A backslash at the end, or before anything but t, n, r or a backslash,
// makes the field invalid, and with it the whole line.
std::optional<std::string> unescaped(std::string_view field)
{
    std::string name;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '\\') {
            name.push_back(field[i]);
            continue;
        }
        if (++i == field.size())
            return std::nullopt;
        switch (field[i]) {
        case '\\':
            name.push_back('\\');
            break;
        case 't':
            name.push_back('\t');
            break;
        case 'n':
            name.push_back('\n');
            break;
        case 'r':
            name.push_back('\r');
            break;
        default:
            return std::nullopt;
        }
    }
    return name;
}

// Accepts the field only when it is one whole decimal number. Trailing text such as 12x leaves end
// short, an empty field is refused, and a leading plus sign or space fails in from_chars.
template <typename Number>
std::optional<Number> numberOf(std::string_view field)
{
    Number number{};
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), number);
    if (error != std::errc() || end != field.data() + field.size() || field.empty())
        return std::nullopt;
    return number;
}

constexpr std::size_t fieldCount = 8;

}  // namespace

std::string lineOf(const ExtractionRecord& record)
{
    // duration_cast truncates, so a time read back can lie up to a millisecond before the one
    // written.
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(record.when.time_since_epoch()).count();
    std::string line = std::to_string(milliseconds);
    line += '\t' + std::to_string(codeOf(record.kind));
    line += '\t' + std::to_string(record.extracted ? 1 : 0);
    // An extracted row writes reason 0, which recordOfLine ignores; the exit status is written
    // either way.
    line += '\t' + std::to_string(record.extracted ? 0 : codeOf(record.reason.kind));
    line += '\t' + std::to_string(record.reason.exitStatus);
    for (const std::string* name : {&record.folder, &record.archive, &record.filedAs}) {
        line += '\t';
        appendEscaped(line, *name);
    }
    return line;
}

std::optional<ExtractionRecord> recordOfLine(std::string_view line)
{
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);  // a file that went through an editor on Windows
    std::array<std::string_view, fieldCount> fields;
    std::size_t count = 0;
    // Splits on tabs into at most eight views, and a ninth field rejects the line before anything
    // is parsed. A line with no tab gives count 1 and fails the check below.
    for (std::size_t start = 0;; ++count) {
        if (count == fieldCount)
            return std::nullopt;  // more fields than a row has
        // find gives npos on the last field, and min clamps it to the line's end.
        const std::size_t end = std::min(line.find('\t', start), line.size());
        fields[count] = line.substr(start, end - start);
        if (end == line.size()) {
            ++count;
            break;
        }
        start = end + 1;
    }
    if (count != fieldCount)
        return std::nullopt;

    const std::optional<std::int64_t> milliseconds = numberOf<std::int64_t>(fields[0]);
    const std::optional<int> kindCode = numberOf<int>(fields[1]);
    const std::optional<int> extracted = numberOf<int>(fields[2]);
    const std::optional<int> reasonCode = numberOf<int>(fields[3]);
    const std::optional<int> exitStatus = numberOf<int>(fields[4]);
    std::optional<std::string> folder = unescaped(fields[5]);
    std::optional<std::string> archive = unescaped(fields[6]);
    std::optional<std::string> filedAs = unescaped(fields[7]);
    // extracted must be exactly 0 or 1 and archive must not be empty; folder and filedAs may be
    // empty.
    if (!milliseconds || !kindCode || !extracted || (*extracted != 0 && *extracted != 1) || !reasonCode ||
        !exitStatus || !folder || !archive || archive->empty() || !filedAs)
        return std::nullopt;
    const std::optional<RecordKind> kind = kindOfCode(allRecordKinds, *kindCode);
    if (!kind)
        return std::nullopt;

    ExtractionRecord record;
    record.when = std::chrono::system_clock::time_point(std::chrono::milliseconds(*milliseconds));
    record.kind = *kind;
    record.extracted = *extracted == 1;
    // Only a failed row takes its reason and exit status from the line; an extracted one keeps
    // ExtractionRecord's default reason.
    if (!record.extracted) {
        const std::optional<FailureKind> reason = kindOfCode(allFailureKinds, *reasonCode);
        if (!reason)
            return std::nullopt;
        record.reason = FailureReason{*reason, *exitStatus};
    }
    record.folder = std::move(*folder);
    record.archive = std::move(*archive);
    record.filedAs = std::move(*filedAs);
    return record;
}

std::string fileText(const std::vector<ExtractionRecord>& rows)
{
    // The header is written even for no rows. Reading drops it like any bad line, since it has
    // only two fields.
    std::string text(header);
    text += '\n';
    for (const ExtractionRecord& row : rows) {
        text += lineOf(row);
        text += '\n';
    }
    return text;
}

std::vector<ExtractionRecord> recordsOfText(std::string_view text)
{
    std::vector<ExtractionRecord> rows;
    while (!text.empty()) {
        // With no newline left, end is the text's size, so the last line needs no break. An empty
        // line gives one field and is skipped.
        const std::size_t end = std::min(text.find('\n'), text.size());
        if (std::optional<ExtractionRecord> row = recordOfLine(text.substr(0, end)))
            rows.push_back(std::move(*row));
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return rows;
}

}  // namespace record_lines

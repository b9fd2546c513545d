#include "archiver/problem_log.h"

#include <cstdio>

namespace archiver {

namespace {

// Higher is graver. A warning never hides an error; "nothing extracted" only stands when
// nothing else went wrong.
int gravity(ExitCode code)
{
    switch (code) {
    case ExitSuccess:
        return 0;
    case ExitWarning:
        return 1;
    case ExitNothingExtracted:
        return 2;
    case ExitPasswordNeeded:
        return 3;
    case ExitWrongPassword:
        return 4;
    case ExitChecksumError:
        return 5;
    case ExitCannotCreate:
        return 6;
    case ExitWriteError:
        return 7;
    case ExitFatal:
        return 8;
    case ExitCannotOpen:
        return 9;
    case ExitBadCommandLine:
        return 10;
    case ExitOutOfMemory:
        return 11;
    case ExitInterrupted:
        return 12;
    }
    return 8;
}

// The length of the UTF-8 sequence that starts at text[at], or 0 when none does (overlong forms,
// surrogates and values past U+10FFFF are not UTF-8).
std::size_t utf8SequenceLength(const std::string& text, std::size_t at)
{
    const auto byte = [&](std::size_t index) { return static_cast<unsigned char>(text[index]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    unsigned lowest = 0;
    if (lead >= 0xc2 && lead <= 0xdf)
        length = 2, lowest = 0x80;
    else if (lead >= 0xe0 && lead <= 0xef)
        length = 3, lowest = 0x800;
    else if (lead >= 0xf0 && lead <= 0xf4)
        length = 4, lowest = 0x10000;
    else
        return 0;
    if (at + length > text.size())
        return 0;
    unsigned value = lead & (0x7f >> length);
    for (std::size_t index = at + 1; index < at + length; ++index) {
        if ((byte(index) & 0xc0) != 0x80)
            return 0;
        value = value << 6 | (byte(index) & 0x3f);
    }
    if (value < lowest || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff))
        return 0;
    return length;
}

std::string hexEscape(const char* prefix, unsigned value, int digits)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%s%0*x", prefix, digits, value);
    return buffer;
}

}  // namespace

std::string escapeControlCharacters(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const unsigned char byte = static_cast<unsigned char>(text[at]);
        if (byte < 0x20 || byte == 0x7f) {
            out += hexEscape("\\x", byte, 2);
            ++at;
            continue;
        }
        if (byte < 0x80) {
            out += text[at++];
            continue;
        }
        const std::size_t length = utf8SequenceLength(text, at);
        if (length == 0) {
            out += hexEscape("\\x", byte, 2);
            ++at;
            continue;
        }
        // U+0080 to U+009F, the C1 controls, are the two bytes C2 80 to C2 9F.
        if (length == 2 && byte == 0xc2 && static_cast<unsigned char>(text[at + 1]) <= 0x9f)
            out += hexEscape("\\u", static_cast<unsigned char>(text[at + 1]), 4);
        else
            out.append(text, at, length);
        at += length;
    }
    return out;
}

bool outranks(ExitCode candidate, ExitCode current)
{
    return gravity(candidate) > gravity(current);
}

ProblemLog::ProblemLog(std::string programName) : programName_(std::move(programName)) {}

void ProblemLog::report(ExitCode code, const std::string& message)
{
    report(code, FailureCause::none, message);
}

void ProblemLog::report(ExitCode code, FailureCause cause, const std::string& message)
{
    const std::string line = escapeControlCharacters(programName_ + ": " + message) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    note(code, cause);
}

void ProblemLog::note(ExitCode code, FailureCause cause)
{
    // The cause belongs to the code it came with: a graver code brings its own (or none), and
    // among failures of one code the first that names a cause keeps it.
    if (outranks(code, worst_)) {
        worst_ = code;
        cause_ = cause;
    } else if (code == worst_ && cause_ == FailureCause::none) {
        cause_ = cause;
    }
}

void ProblemLog::writeClosingLines() const
{
    const std::string line = closingLines();
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

std::string shownName(const std::string& name)
{
    std::string shown = name;
    for (char& c : shown) {
        if (static_cast<unsigned char>(c) < 0x20)
            c = '?';
    }
    return "\"" + shown + "\"";
}

}  // namespace archiver

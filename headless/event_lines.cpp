/*
 * Turns the session's events into the lines the windowless watcher prints, in one of two forms.
 * Text lines reuse the window's wording from window_texts (statusText for events, recordRow for an
 * archive's end) behind a local time, and pass what they show through plainText. JSON lines are
 * built by JsonObject, which always opens with the UTC time and the event name, and every string
 * in them goes through jsonString. Both escapers step through the text with utf8SequenceAt, so any
 * byte that does not begin a valid UTF-8 sequence is handled one byte at a time.
 */
#include "headless/event_lines.h"

#include <cstdio>
#include <ctime>

#include "extract/folder_layout.h"
#include "extract/session_events.h"
#include "extract/window_texts.h"

namespace event_lines {

// Each enumerator has its own case; "unknown" is reached only by a value that matches none of
// them, such as an integer cast into FailureKind.
std::string_view reasonCode(FailureKind kind)
{
    switch (kind) {
    case FailureKind::archiverNotStarted:
        return "archiver_not_started";
    case FailureKind::archiverUnresponsive:
        return "archiver_unresponsive";
    case FailureKind::interrupted:
        return "interrupted";
    case FailureKind::filesSkipped:
        return "files_skipped";
    case FailureKind::encrypted7zUnsupported:
        return "encrypted_7z_unsupported";
    case FailureKind::unsupportedFormat:
        return "unsupported_format";
    case FailureKind::missingVolume:
        return "missing_volume";
    case FailureKind::damaged:
        return "damaged";
    case FailureKind::diskFull:
        return "disk_full";
    case FailureKind::writeFailed:
        return "write_failed";
    case FailureKind::cannotOpen:
        return "cannot_open";
    case FailureKind::badCommandLine:
        return "bad_command_line";
    case FailureKind::outOfMemory:
        return "out_of_memory";
    case FailureKind::cannotCreate:
        return "cannot_create";
    case FailureKind::nothingToExtract:
        return "nothing_to_extract";
    case FailureKind::passwordNeeded:
        return "password_needed";
    case FailureKind::wrongPassword:
        return "wrong_password";
    case FailureKind::otherExitCode:
        return "exit_code";
    case FailureKind::archiverNotInstalled:
        return "archiver_not_installed";
    case FailureKind::noFreeSpace:
        return "no_free_space";
    case FailureKind::nestedTooDeep:
        return "nested_too_deep";
    case FailureKind::tooManyNested:
        return "too_many_nested";
    case FailureKind::tooManyFilesExtracted:
        return "too_many_files";
    case FailureKind::tooMuchDataExtracted:
        return "too_much_data";
    case FailureKind::alreadyFiled:
        return "already_filed";
    case FailureKind::severalPasswords:
        return "several_passwords";
    case FailureKind::passwordCancelled:
        return "password_cancelled";
    }
    return "unknown";
}

namespace {

// The length of the UTF-8 sequence at text[at], or 0 when none begins there (a stray byte, an
// overlong form, a surrogate, beyond U+10FFFF, cut short).
std::size_t utf8SequenceAt(std::string_view text, std::size_t at)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    unsigned int lowest = 0;
    if (lead < 0x80)
        return 1;
    // C0 and C1 would only begin overlong two-byte forms, so two-byte leads start at C2.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        lowest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        lowest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        lowest = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text counts as no sequence.
    if (at + length > text.size())
        return 0;
    // Keeps only the lead's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for four.
    // Worked example: E4 B8 AD gives 0x4, then 0x138, then 0x4E2D, which is at least 0x800, so the
    // length is 3.
    unsigned int code = lead & (0xFF >> (length + 1));
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    // Rejects overlong longer forms (E0 80 80 decodes to 0, below 0x800), surrogates (ED A0 80
    // decodes to 0xD800) and anything past F4 8F BF BF (F4 90 80 80 decodes to 0x110000).
    if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

std::string hexEscape(const char* form, unsigned int value)
{
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, form, value);
    return escaped;
}

// Builds one JSON object a field at a time, in the order given.
class JsonObject {
public:
    // The time and the event are written first, so every line starts with them. Keys are appended
    // in call order and are not checked for repeats.
    JsonObject(Time when, std::string_view event)
    {
        text_ = "{\"time\":" + jsonString(utcTimeText(when)) + ",\"event\":" + jsonString(event);
    }
    JsonObject& add(std::string_view key, std::string_view value) { return raw(key, jsonString(value)); }
    JsonObject& add(std::string_view key, int value) { return raw(key, std::to_string(value)); }
    JsonObject& addNull(std::string_view key) { return raw(key, "null"); }
    std::string line() const { return text_ + "}"; }

private:
    JsonObject& raw(std::string_view key, const std::string& value)
    {
        text_ += "," + jsonString(key) + ":" + value;
        return *this;
    }
    std::string text_;
};

// Two spaces separate the local time from the escaped text.
std::string textLine(Time when, const std::string& what)
{
    return window_texts::localTimeText(when) + "  " + plainText(what);
}

}  // namespace

std::string jsonString(std::string_view text)
{
    std::string quoted = "\"";
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = utf8SequenceAt(text, at);
        if (length == 0) {
            quoted += "\\ufffd";
            ++at;
            continue;
        }
        const char c = text[at];
        if (length > 1)
            quoted.append(text.substr(at, length));
        else if (c == '"')
            quoted += "\\\"";
        else if (c == '\\')
            quoted += "\\\\";
        else if (c == '\n')
            quoted += "\\n";
        else if (c == '\t')
            quoted += "\\t";
        else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            quoted += hexEscape("\\u%04x", static_cast<unsigned char>(c));
        else
            quoted += c;
        at += length;
    }
    return quoted + "\"";
}

// Worked example: "a\nb" becomes a\x0ab, and the C1 control C2 85 becomes \x85. A stray byte 85
// also prints as \x85, so both show the same way.
std::string plainText(std::string_view text)
{
    std::string shown;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = utf8SequenceAt(text, at);
        const auto lead = static_cast<unsigned char>(text[at]);
        // The second byte is read only for two-byte sequences, which are the only ones whose lead
        // can be C2.
        const auto second = length == 2 ? static_cast<unsigned char>(text[at + 1]) : 0;
        if (length == 0 || (length == 1 && (lead < 0x20 || lead == 0x7F))) {
            shown += hexEscape("\\x%02x", lead);  // a control, or a byte that is not UTF-8: visibly
            ++at;
            continue;
        }
        if (lead == 0xC2 && second < 0xA0)
            shown += hexEscape("\\x%02x", second);  // C1 controls: U+0080 … U+009F, C2 80 … C2 9F
        else
            shown.append(text.substr(at, length));
        at += length;
    }
    return shown;
}

// Returns an empty string if the time cannot be broken down or formatted. The twenty characters of
// the format fit the 32-byte buffer.
std::string utcTimeText(Time when)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm utc{};
    if (gmtime_r(&seconds, &utc) == nullptr)
        return {};
    char text[32] = {};
    if (std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc) == 0)
        return {};
    return text;
}

// The text form is the idle status while watching, followed by a full-width colon and the folder.
std::string watchingLine(Format format, Time when, const std::string& folder)
{
    if (format == Format::json)
        return JsonObject(when, "watching").add("folder", folder).line();
    return textLine(when,
                    window_texts::statusText({.kind = SessionStatus::Kind::idle, .watching = true}) + "：" + folder);
}

std::string stoppedLine(Format format, Time when, const std::string& folder)
{
    if (format == Format::json)
        return JsonObject(when, "stopped").add("folder", folder).line();
    // Same shape as watchingLine, with watching false so the status reads as switched off.
    return textLine(when,
                    window_texts::statusText({.kind = SessionStatus::Kind::idle, .watching = false}) + "：" + folder);
}

std::string startLine(Format format, Time when, const std::string& archive)
{
    if (format == Format::json)
        return JsonObject(when, "start").add("archive", archive).line();
    // The archive is given with no percent, so the status has no share read.
    return textLine(when, window_texts::statusText({.kind = SessionStatus::Kind::working, .archive = archive}));
}

std::string progressLine(Format format, Time when, const std::string& archive, int percent)
{
    if (format == Format::json)
        return JsonObject(when, "progress").add("archive", archive).add("percent", percent).line();
    return textLine(
        when, window_texts::statusText({.kind = SessionStatus::Kind::working, .archive = archive, .percent = percent}));
}

std::string waitingForDownloadLine(Format format, Time when, const std::string& archive)
{
    if (format == Format::json)
        return JsonObject(when, "waiting_for_download").add("archive", archive).line();
    return textLine(when,
                    window_texts::statusText({.kind = SessionStatus::Kind::waitingForDownload, .archive = archive}));
}

std::string endLine(Format format, const ExtractionRecord& record)
{
    // The path under the watched folder is the storage suffix without its first character, then
    // "/" and filedAs. An empty filedAs, meaning the archive stayed in the folder, leaves this
    // empty and gives null in JSON.
    const std::string filedAs = record.filedAs.empty()
                                    ? std::string()
                                    : std::string(folder_layout::storageFolderSuffix.substr(1)) + "/" + record.filedAs;
    if (format == Format::json) {
        JsonObject line(record.when, "end");
        line.add("archive", record.archive).add("result", record.extracted ? "extracted" : "failed");
        // An extracted archive gets a null reason and no reason_text. exit_status appears only for
        // otherExitCode, the one kind that carries an archiver status.
        if (record.extracted) {
            line.addNull("reason");
        } else {
            line.add("reason", reasonCode(record.reason.kind));
            line.add("reason_text", window_texts::reasonText(record.reason));
            if (record.reason.kind == FailureKind::otherExitCode)
                line.add("exit_status", record.reason.exitStatus);
        }
        if (filedAs.empty())
            line.addNull("filed_as");
        else
            line.add("filed_as", filedAs);
        return line.line();
    }
    // The record's row: time, archive, result, reason, where the archive is now.
    const std::array<std::string, 5> row = window_texts::recordRow(record);
    // The time cell comes from localTimeText and is shown as is. Every later cell is escaped, and
    // empty cells are left out entirely, so an extracted row shows time, archive, result and place
    // with no gap for the reason.
    std::string text = row[0];
    for (std::size_t column = 1; column < row.size(); ++column) {
        if (!row[column].empty())
            text += "  " + plainText(row[column]);
    }
    return text;
}

}  // namespace event_lines

#pragma once
// The lines the watcher without a window prints, one per event: as text for people (the window's
// own words, window_texts.h), or as one JSON object a line for scripts. Pure functions of typed
// values; watch_printer.h decides which events become lines.
//
// JSON lines: {"time":"2026-12-14T01:02:03Z","event":E,…} with E one of
//   "watching" (folder), "start" (archive), "progress" (archive, percent),
//   "waiting_for_download" (archive), "end" (archive, result "extracted" or "failed", reason: a
//   code from reasonCode or null, reason_text, exit_status for an exit code the archiver's contract
//   does not know, filed_as: the path under the folder or null while the archive stays there),
//   "stopped" (folder).

#include <chrono>
#include <string>
#include <string_view>

#include "extract/extraction_record.h"
#include "extract/failure_reasons.h"

namespace event_lines {

enum class Format { text, json };

// Each reason's word in the JSON lines: stable for scripts, whatever the window's text says.
std::string_view reasonCode(FailureKind kind);

// text as a JSON string, quotes included. Bytes that are not UTF-8 (a name in another code page)
// become U+FFFD, so a line always parses.
std::string jsonString(std::string_view text);
// text for a line of its own: control characters (a newline in a name among them) escaped as
// \xNN, so that a name can neither forge a line nor drive the terminal.
std::string plainText(std::string_view text);
// "2026-12-14T01:02:03Z": UTC, for scripts.
std::string utcTimeText(std::chrono::system_clock::time_point when);

using Time = std::chrono::system_clock::time_point;
std::string watchingLine(Format format, Time when, const std::string& folder);
std::string stoppedLine(Format format, Time when, const std::string& folder);
std::string startLine(Format format, Time when, const std::string& archive);
std::string progressLine(Format format, Time when, const std::string& archive, int percent);
std::string waitingForDownloadLine(Format format, Time when, const std::string& archive);
// An archive's end, from its row in the record.
std::string endLine(Format format, const ExtractionRecord& record);

}  // namespace event_lines

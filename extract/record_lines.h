#pragma once
// The record as it is kept on disk (record_store.h): one line per row, its fields separated by
// tabs, after a first line that names the format. Every value is typed: the time in milliseconds
// since 1970 (UTC), the row's kind and its reason as fixed numbers of this file's own (never the
// words the window shows, which may change), then the names. A tab, a line break or a backslash
// inside a name is written as \t, \n, \r or \\, so a name (Linux allows all but "/" and NUL) can
// never make a line of its own.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "extract/extraction_record.h"

namespace record_lines {

// The first line of the file.
inline constexpr std::string_view header = "autoextract-record\t1";

// One row as its line, without the line break.
std::string lineOf(const ExtractionRecord& record);
// The row a line holds; nothing for a line that does not parse (a damaged or unknown one).
std::optional<ExtractionRecord> recordOfLine(std::string_view line);

// The whole file for rows, oldest first.
std::string fileText(const std::vector<ExtractionRecord>& rows);
// The rows of a file's text, oldest first; lines that do not parse are skipped.
std::vector<ExtractionRecord> recordsOfText(std::string_view text);

}  // namespace record_lines

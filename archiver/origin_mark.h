#pragma once
// Where a file came from, as Windows marks what a browser downloads: a Zone.Identifier stream
// ("[ZoneTransfer]", "ZoneId=3" for the internet, often the page and file addresses). Windows warns
// before running a marked program and Office opens a marked document protected. Explorer gives the
// files it extracts the archive's mark; so does the archiver, or a macro document from the internet
// would arrive unmarked. POSIX systems have no such stream: nothing is read or written there.

#include <cstddef>
#include <optional>
#include <string>

namespace archiver {

// A longer stream is no mark a browser wrote, and is not copied into every file.
inline constexpr std::size_t longestOriginMark = 64 * 1024;

// The stream to give every extracted file, from the archive's own (nothing when it has none):
// itself, when it is a Zone.Identifier's text with a zone; nothing when it is not one.
std::optional<std::string> originMarkToPass(const std::optional<std::string>& archiveStream);

}  // namespace archiver

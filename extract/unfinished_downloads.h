#pragma once
// Downloads that are not finished yet. Browsers and download managers leave a placeholder under
// the archive's own name (Firefox an empty x.zip beside x.zip.part) or write the archive in pieces
// with pauses between them; taken at such a moment, the archive fails as damaged and is filed away,
// and the finished download arrives later as a second file. An archive whose own structure says it
// is cut short (empty; a zip without its end record; a 7z whose header lies past the end; a RAR 5
// without its end block) is waited for while a download of the same name is under way beside it
// or while it was changed in the last ten minutes; after that it is handled as any other.

#include <chrono>
#include <string>

#include "common/split_sets.h"

// How long an archive cut short by its structure is waited for after its last change.
inline constexpr std::chrono::minutes downloadPause{10};

// Whether the archive name in view is cut short by its structure: size is its size.
bool isCutShort(common::FolderView& view, const std::string& name, std::uint64_t size);

// Whether a download manager's file for name is beside it (x.zip.part, x.zip.crdownload, …).
bool hasDownloadBeside(common::FolderView& view, const std::string& name);

// Whether the pass waits for the archive name: cut short, and a download beside it or a change
// within downloadPause of now (modified since the epoch, as FileStatus gives it).
bool waitsForDownload(common::FolderView& view, const std::string& name, std::uint64_t size,
                      std::chrono::nanoseconds modified, std::chrono::nanoseconds now);

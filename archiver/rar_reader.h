#pragma once
// The RAR reader (every RAR version, solid archives, multi-volume sets) built on RARLAB's unrar library.

#include <memory>
#include <optional>
#include <string>

#include "archiver/entry.h"

namespace archiver {

// A reader for the RAR archive (or first volume of a set) at archivePath; password (UTF-8) opens
// encrypted files and encrypted headers when given.
std::unique_ptr<ArchiveReader> makeRarReader(const std::string& archivePath,
                                             const std::optional<std::string>& password = std::nullopt);

}  // namespace archiver

#pragma once
// The RAR reader (every RAR version, solid archives, multi-volume sets) built on RARLAB's unrar library.

#include <memory>
#include <string>

#include "archiver/entry.h"

namespace archiver {

// A reader for the RAR archive (or first volume of a set) at archivePath.
std::unique_ptr<ArchiveReader> makeRarReader(const std::string& archivePath);

}  // namespace archiver

#pragma once
// Turning the names stored in archives into safe relative paths below the destination. Names
// arrive as UTF-8 (common/text_encoding.h decodes those that are not).

#include <string>
#include <vector>

#include "common/numbered_name.h"

namespace archiver {

// The components of a decoded name, cleaned the way the carried archiver has always cleaned them:
// backslashes are separators; a drive letter, leading separators, "." components and empty
// components are dropped; everything up to and including the last ".." component is cut off.
// "../../etc/x" -> {"etc","x"}, "/abs/x" -> {"abs","x"}, "C:\x" -> {"x"}. Empty when nothing is left.
// Each component is then made one this system can hold (file_system.h: nameForThisSystem).
std::vector<std::string> cleanName(const std::string& decodedName);

// stem(N).ext, as common/numbered_name.h says.
using common::numberedName;

std::string joinPath(const std::vector<std::string>& components);

}  // namespace archiver

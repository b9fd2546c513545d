// The unrar library on POSIX hands an 8-bit name out as its stored bytes (those that are not UTF-8
// kept as U+E000 + byte, which rarNameToBytes restores), with every "\" a separator.

#include "archiver/rar4_names.h"

namespace archiver {

std::string rar4LibraryName(const std::string& storedName)
{
    return withForwardSlashes(storedName);
}

}  // namespace archiver

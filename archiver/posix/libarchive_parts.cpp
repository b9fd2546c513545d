/*
 * Hands the parts of a multi-part archive to libarchive as one stream and reads an entry's name;
 * the list of part names ends in the null pointer the library expects.
 */
#include "archiver/libarchive_parts.h"

#include <archive.h>
#include <archive_entry.h>

namespace archiver {

int openArchiveParts(archive* reader, const std::vector<std::string>& parts, std::size_t blockSize)
{
    std::vector<const char*> names;
    for (const std::string& part : parts)
        names.push_back(part.c_str());
    names.push_back(nullptr);
    return archive_read_open_filenames(reader, names.data(), blockSize);
}

std::string entryPathname(archive_entry* item)
{
    const char* name = archive_entry_pathname(item);
    // The UTF-8 form is tried only when the plain form is missing; no name at all gives an empty
    // string.
    if (!name)
        name = archive_entry_pathname_utf8(item);
    return name ? name : "";
}

}  // namespace archiver

#include "archiver/libarchive_parts.h"

#include <archive.h>
#include <archive_entry.h>

#include "archiver/file_system.h"
#include "common/windows/wide_text.h"

using common::utf8Text;

namespace archiver {

int openArchiveParts(archive* reader, const std::vector<std::string>& parts, std::size_t blockSize)
{
    std::vector<std::wstring> wideParts;
    for (const std::string& part : parts)
        wideParts.push_back(widePathForLibraries(part).value_or(std::wstring()));
    std::vector<const wchar_t*> names;
    for (const std::wstring& part : wideParts)
        names.push_back(part.c_str());
    names.push_back(nullptr);
    return archive_read_open_filenames_w(reader, names.data(), blockSize);
}

std::string entryPathname(archive_entry* item)
{
    // A name the code page cannot hold has no narrow form, and libarchive makes its UTF-8 form from
    // the narrow one: the wide form is the one that is whole.
    if (const char* name = archive_entry_pathname(item))
        return name;
    if (const wchar_t* wide = archive_entry_pathname_w(item))
        return utf8Text(wide);
    const char* name = archive_entry_pathname_utf8(item);
    return name ? name : "";
}

}  // namespace archiver

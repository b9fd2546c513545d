#include "archiver/libarchive_parts.h"

#include <archive.h>

#include "archiver/file_system.h"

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

}  // namespace archiver

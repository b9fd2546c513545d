// The unrar library on Windows decodes an 8-bit name as the console RAR does: it ends at the first
// NUL, its bytes are turned from the OEM code page into the ANSI one (OemToCharBuffA) and decoded
// in that (MultiByteToWideChar with CP_ACP); ":" becomes "_", and "/" and "\" separators. The same
// steps here give the name the reader gets for each stored name.

#include <windows.h>

#include <algorithm>
#include <cstring>

#include "archiver/rar4_names.h"
#include "common/windows/wide_text.h"

namespace archiver {

std::string rar4LibraryName(const std::string& storedName)
{
    const std::string cString(storedName.c_str());
    std::string ansi(cString.size() + 1, '\0');
    ::OemToCharBuffA(cString.c_str(), ansi.data(), static_cast<DWORD>(ansi.size()));
    ansi.resize(std::strlen(ansi.c_str()));
    std::wstring wide;
    if (!ansi.empty()) {
        const int size = static_cast<int>(ansi.size());
        wide.resize(ansi.size());
        const int count = ::MultiByteToWideChar(CP_ACP, 0, ansi.data(), size, wide.data(), size);
        wide.resize(count > 0 ? static_cast<std::size_t>(count) : 0);
    }
    std::replace(wide.begin(), wide.end(), L':', L'_');
    return withForwardSlashes(common::utf8Text(wide));
}

}  // namespace archiver

// The unrar library asks Windows' management service (WMI) which Windows it runs on, with COM's
// bstr_t, whose narrow-text constructor calls this function of the compiler vendor's support
// library. mingw-w64 has no such library, so it is here: the text in the system's code page, as a
// BSTR the caller frees.

#include <windows.h>
#include <comutil.h>

#include <string>

namespace _com_util {

BSTR WINAPI ConvertStringToBSTR(const char* text)
{
    if (!text)
        return nullptr;
    const int length = ::MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (length <= 0)
        return nullptr;
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), length);
    return ::SysAllocString(wide.c_str());
}

}  // namespace _com_util

/*
 * Asks Windows for the current path of an open handle, growing the buffer once if MAX_PATH is
 * short, then drops the "\\?\" prefix.
 */
#include "platform/windows/final_path.h"

std::optional<std::wstring> finalPathOf(HANDLE file)
{
    if (file == INVALID_HANDLE_VALUE || file == nullptr)
        return std::nullopt;
    std::wstring path(MAX_PATH, L'\0');
    DWORD length = ::GetFinalPathNameByHandleW(file, path.data(), static_cast<DWORD>(path.size()), 0);
    // Too small a buffer makes the call return the size it needs, terminating null included, so
    // one resize suffices; a path that grows meanwhile fails below.
    if (length >= path.size()) {
        path.resize(length + 1);
        length = ::GetFinalPathNameByHandleW(file, path.data(), static_cast<DWORD>(path.size()), 0);
    }
    if (length == 0 || length >= path.size())
        return std::nullopt;
    path.resize(length);
    // "\\?\C:\x" and "\\?\UNC\server\share\x" back to the usual spelling.
    if (path.rfind(L"\\\\?\\UNC\\", 0) == 0)
        path = L"\\\\" + path.substr(8);
    else if (path.rfind(L"\\\\?\\", 0) == 0 && path.size() >= 6 && path[5] == L':')
        path = path.substr(4);
    return path;
}

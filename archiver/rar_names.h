#pragma once
// Turning the wide names that the unrar library hands out back into bytes.

#include <cstddef>
#include <optional>
#include <string>

namespace archiver {

// Encodes a name from unrar as UTF-8. unrar decodes 8-bit names (RAR archives without Unicode
// names) with the process's character type; bytes it cannot decode it marks with U+FFFE and
// keeps as U+E000 + byte. Those bytes are restored as they were, so a GBK name reaches the writer
// as the GBK bytes that were stored. Reads at most capacity characters.
std::string rarNameToBytes(const wchar_t* name, std::size_t capacity);

// UTF-8 as wide characters: code points where wchar_t holds any (POSIX), UTF-16 where it holds
// 16 bits (Windows). Nothing when the text is not UTF-8.
std::optional<std::wstring> utf8ToWide(const std::string& text);

// A Windows link target (symbolic link or junction) in "/" form. An absolute Windows target
// ("\??\C:\dir", "C:\dir", "\dir") gets a leading "/" so that it stays recognisably absolute.
std::string windowsLinkTargetToUnix(const std::string& target);

}  // namespace archiver

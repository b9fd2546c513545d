#pragma once
// The one place where texts cross between this program's UTF-8 and Windows' UTF-16 for the wide
// functions (in the platform library, the archiver and the window program on Windows).

#include <string>
#include <string_view>

namespace common {

// UTF-8 to UTF-16. Bytes that are not UTF-8 become U+FFFD, so such a path names no existing file.
std::wstring wideText(std::string_view utf8);
// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string utf8Text(std::wstring_view wide);
// A path for the wide file functions: UTF-16 with every "/" turned into "\".
std::wstring widePath(std::string_view utf8Path);

}  // namespace common

#pragma once
// Names as UTF-8. Archives made on Chinese Windows store names in the code page of that machine
// (CP936/GBK); GB18030 is a superset of it, so names that are not UTF-8 are read as GB18030.

#include <string>
#include <string_view>

namespace common {

// True when bytes form valid UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool isValidUtf8(std::string_view bytes);

// bytes decoded from GB18030 into UTF-8; every byte that starts no valid sequence becomes U+FFFD.
std::string decodeGb18030(std::string_view bytes);

// A stored name as UTF-8: kept when it already is valid UTF-8, otherwise decoded from GB18030.
std::string nameAsUtf8(std::string_view rawName);

}  // namespace common

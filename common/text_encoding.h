#pragma once
// Names as UTF-8. Archives whose names are not marked as Unicode store them in the code page of
// the Windows that made them: GBK (CP936; GB18030 is a superset of it) on Simplified Chinese
// Windows, Big5 (CP950) on Traditional Chinese, Shift_JIS (CP932) on Japanese and CP949 on Korean
// Windows. Which one an archive holds is decided for the whole archive (name_encoding_choice.h);
// decoding is each system's own (posix/code_pages.cpp with iconv, windows/code_pages.cpp with the
// system's code pages).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace common {

// The encodings an archive's 8-bit names are read in. Utf8 also stands for "nothing decided":
// a name that is not valid UTF-8 is then read as GB18030, as it always was.
enum class NameEncoding { Utf8, Gb18030, Big5, ShiftJis, Cp949 };

// True when bytes form valid UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool isValidUtf8(std::string_view bytes);

// The length of the character that starts at bytes[at] in a code page encoding, judged by the
// shape of its bytes alone (one byte; a lead byte and a trail byte; GB18030's four bytes), or 0
// when no character can start there. A trail byte may be 0x5C ("\"): Shift_JIS "表" is 95 5C,
// Big5 "功" is A5 5C, GBK "淺" is 9C 5C; it is part of its character, never a separator.
// Utf8 counts as GB18030.
std::size_t characterLength(std::string_view bytes, std::size_t at, NameEncoding encoding);

// bytes decoded from encoding into UTF-8; every byte that starts no valid character becomes U+FFFD.
// Utf8: bytes kept when they are valid UTF-8, otherwise decoded from GB18030.
std::string decodeName(std::string_view bytes, NameEncoding encoding);

// The characters of bytes in a code page encoding, one code point each; nothing when some byte
// sequence is no character of it (a byte that cannot start one, a lead byte without a valid trail
// byte, a pair the code page leaves unassigned). Utf8 counts as GB18030.
std::optional<std::u32string> codePointsOf(std::string_view bytes, NameEncoding encoding);

// bytes decoded from GB18030 into UTF-8, as decodeName with NameEncoding::Gb18030.
std::string decodeGb18030(std::string_view bytes);

// A stored name as UTF-8: kept when it already is valid UTF-8, otherwise decoded from GB18030.
std::string nameAsUtf8(std::string_view rawName);

}  // namespace common

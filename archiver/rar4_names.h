#pragma once
// How the names of a RAR 1.5-4 archive are to be read.
//
// Those archives store a name as Unicode only when it is marked so; otherwise in the 8-bit code page
// of the system that made it (GBK, Big5, Shift_JIS or CP949 on Chinese, Japanese and Korean
// Windows). As for zips, the decision is made for the whole archive from all its 8-bit names
// (common/name_encoding_choice.h): a short GBK name can be valid UTF-8 by chance ("目录" is
// C4 BF C2 BC, "Ŀ¼" as UTF-8), and a short name fits several code pages.

#include <map>
#include <string>

#include "common/text_encoding.h"

namespace archiver {

struct Rar4EightBitNames {
    // The code page of all 8-bit names; Utf8 when every one is valid UTF-8 (names is then empty).
    common::NameEncoding encoding = common::NameEncoding::Utf8;
    // Each stored name, found by the name the unrar library hands out (rar4LibraryName), with only
    // its separators turned into "/" (storedWithForwardSlashes):
    // the second byte of a character may be 0x5C (GBK "淺" 9C 5C, Shift_JIS "表" 95 5C, Big5 "功"
    // A5 5C), which the library turns into a separator too.
    std::map<std::string, std::string> names;
};

// The 8-bit names of the set whose first volume is at firstVolumePath. Volumes that cannot be
// walked add nothing.
Rar4EightBitNames rar4EightBitNames(const std::string& firstVolumePath);

// name with every "\" byte turned into "/", as the unrar library hands an 8-bit name out on POSIX.
std::string withForwardSlashes(std::string name);
// The name the unrar library hands out for a stored 8-bit name, as the reader takes it (UTF-8, every
// separator "/"). On POSIX the stored bytes themselves (rar_names.h), withForwardSlashes; on Windows
// the library decodes them from the OEM code page through the ANSI one, which is not the code page
// they are in (posix/ and windows/rar4_library_names.cpp).
std::string rar4LibraryName(const std::string& storedName);
// name, in encoding, with the "\" that separate its parts turned into "/", and those that are the
// second byte of a two-byte character kept.
std::string storedWithForwardSlashes(std::string name, common::NameEncoding encoding);

}  // namespace archiver

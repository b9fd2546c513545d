#pragma once
// Turning the names stored in archives into safe relative paths below the destination.

#include <string>
#include <vector>

namespace archiver {

// True when bytes form valid UTF-8 (no overlong forms, no surrogates).
bool isValidUtf8(const std::string& bytes);

// A stored name as UTF-8: kept when it already is valid UTF-8, otherwise decoded from GB18030
// (which covers CP936/GBK, the code page of zips made on Chinese Windows). Bytes that decode
// in neither are replaced by U+FFFD.
std::string decodeName(const std::string& rawName);

// The components of a decoded name, cleaned the way the carried archiver has always cleaned them:
// backslashes are separators; a drive letter, leading separators, "." components and empty
// components are dropped; everything up to and including the last ".." component is cut off.
// "../../etc/x" -> {"etc","x"}, "/abs/x" -> {"abs","x"}, "C:\x" -> {"x"}. Empty when nothing is left.
std::vector<std::string> cleanName(const std::string& decodedName);

// "a.tar.gz", 1 -> "a.tar(1).gz"; "README", 2 -> "README(2)"; ".bashrc", 1 -> "(1).bashrc".
// The extension starts at the last "." of the name.
std::string numberedName(const std::string& name, unsigned number);

std::string joinPath(const std::vector<std::string>& components);

}  // namespace archiver

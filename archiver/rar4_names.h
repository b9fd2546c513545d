#pragma once
// How the names of a RAR 1.5-4 archive are to be read.
//
// Those archives store a name as Unicode only when it is marked so; otherwise in the 8-bit code page
// of the system that made it (GBK on Chinese Windows). As for zips, the decision is made for the
// whole archive: a short GBK name can be valid UTF-8 by chance ("目录" is C4 BF C2 BC, "Ŀ¼" as UTF-8).

#include <map>
#include <string>

namespace archiver {

// The 8-bit names of the set whose first volume is at firstVolumePath, when any 8-bit name is not
// valid UTF-8 (then all of them are GB18030); empty otherwise. Each is found by the name the unrar
// library hands out (every "\" byte turned into "/", withForwardSlashes) and gives the stored name
// with only its separators turned into "/" (gb18030WithForwardSlashes): in GBK the second byte of
// a character may be 0x5C ("淺" is 9C 5C), which the library turns into a separator too.
// Volumes that cannot be walked add nothing.
std::map<std::string, std::string> rar4NamesInGb18030(const std::string& firstVolumePath);

// name with every "\" byte turned into "/", as the unrar library hands an 8-bit name out.
std::string withForwardSlashes(std::string name);
// name, a GB18030 name, with the "\" that separate its parts turned into "/", and those that are
// the second byte of a two-byte character kept.
std::string gb18030WithForwardSlashes(std::string name);

}  // namespace archiver

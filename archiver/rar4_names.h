#pragma once
// How the names of a RAR 1.5-4 archive are to be read.
//
// Those archives store a name as Unicode only when it is marked so; otherwise in the 8-bit code page
// of the system that made it (GBK on Chinese Windows). As for zips, the decision is made for the
// whole archive: a short GBK name can be valid UTF-8 by chance ("目录" is C4 BF C2 BC, "Ŀ¼" as UTF-8).

#include <set>
#include <string>

namespace archiver {

// The 8-bit names of the set whose first volume is at firstVolumePath, when any 8-bit name is not
// valid UTF-8 (then all of them are GB18030); empty otherwise. Names with "\" turned into "/".
// Volumes that cannot be walked add nothing.
std::set<std::string> rar4NamesInGb18030(const std::string& firstVolumePath);

// name with every "\" turned into "/", the form the set above holds.
std::string withForwardSlashes(std::string name);

}  // namespace archiver

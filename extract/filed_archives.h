#pragma once
// The archives this session has filed into storage, by file identity, so that a second name for
// one of them in the watched folder is not taken for a new archive. An archive can make such a name
// itself (a hard link among its entries, once its other name is filed), and the pass would then
// extract the same archive again; a copy of its bytes is a new file and counts as one that came out
// of an archive (nesting_memory.h). A filed archive moved back into the folder by the user has left
// storage and is extracted as usual.

#include <map>
#include <string>

#include "extract/nesting_memory.h"

class FiledArchives {
public:
    // The archive just filed at storedPath.
    void remember(const std::string& storedPath);
    // Whether the file at path is one this session filed and still has in storage under the name it
    // was filed as.
    bool isFiled(const std::string& path);

private:
    std::map<NestingMemory::Identity, std::string> storedPaths_;
};

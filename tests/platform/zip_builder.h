#pragma once
// Writes small ZIP archives for the tests with minizip's zip.h, so each test states its entries
// (names, data, the system that "made" them, Unix modes) right where it uses them.

#include <string>
#include <vector>

struct ZipEntry {
    std::string name;
    std::string data;
    unsigned unixMode = 0;       // 0: an entry made on Windows (FAT attributes); else the full st_mode
    bool dosFolder = false;      // Windows entries only: the folder attribute
    unsigned dosAttributes = 0;  // Windows entries only: when not 0, the attributes stored as they are
    bool utf8Name = false;       // the name is marked as UTF-8 (general purpose flag bit 11)
};

// Returns false when the archive could not be written.
bool writeZip(const std::string& path, const std::vector<ZipEntry>& entries);

#pragma once
// Reading a ZIP entry's details and data out of minizip (internal to the platform library), the
// same on every system; only where the bytes go differs.

#include <unzip.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

// What the archive says of its current entry.
struct CurrentEntry {
    std::string name;         // as UTF-8 (entryNameAsUtf8)
    bool madeOnUnix = false;  // its external attributes hold a Unix mode
    unsigned unixMode = 0;    // the Unix file type and permission bits, when madeOnUnix
    // By the name's last character ("/" or "\"), the Unix file type, or the DOS folder attribute.
    bool isFolder = false;
    tm_unz date{};  // the stored time, local to the machine that made the archive
};

// The details of the current entry; nothing when minizip cannot read them.
std::optional<CurrentEntry> readCurrentEntry(unzFile zip);

// Opens the archive's current entry, hands its bytes to write piece by piece and closes it again,
// which checks the CRC-32. False when the entry cannot be opened or read, its data is damaged, or
// write says false.
bool copyCurrentEntry(unzFile zip, const std::function<bool(const unsigned char* bytes, std::size_t length)>& write);

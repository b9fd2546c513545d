#pragma once
// Reading the data of a ZIP entry out of minizip (internal to the platform library), the same on
// every system; only where the bytes go differs.

#include <unzip.h>

#include <cstddef>
#include <functional>

// Opens the archive's current entry, hands its bytes to write piece by piece and closes it again,
// which checks the CRC-32. False when the entry cannot be opened or read, its data is damaged, or
// write says false.
bool copyCurrentEntry(unzFile zip, const std::function<bool(const unsigned char* bytes, std::size_t length)>& write);

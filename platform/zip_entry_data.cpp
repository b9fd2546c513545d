#include "platform/zip_entry_data.h"

#include <memory>
#include <new>

bool copyCurrentEntry(unzFile zip, const std::function<bool(const unsigned char* bytes, std::size_t length)>& write)
{
    if (unzOpenCurrentFile(zip) != UNZ_OK)
        return false;
    constexpr unsigned bufferSize = 256 * 1024;
    const std::unique_ptr<unsigned char[]> buffer{new (std::nothrow) unsigned char[bufferSize]};
    bool ok = buffer != nullptr;
    while (ok) {
        const int got = unzReadCurrentFile(zip, buffer.get(), bufferSize);
        if (got < 0)
            ok = false;
        if (got <= 0)
            break;
        ok = write(buffer.get(), static_cast<std::size_t>(got));
    }
    // Closing checks the CRC: damaged data fails the entry.
    if (unzCloseCurrentFile(zip) != UNZ_OK)
        ok = false;
    return ok;
}

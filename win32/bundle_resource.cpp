// archiverBundle on Windows: the bundle is a resource of the program (autoextract.rc), read where
// the loader mapped it. A program built before the archiver has none, and then an empty block:
// the start says that the archiver cannot be installed.

#include <windows.h>

#include "resources/archiver_bundle.h"

ByteBlock archiverBundle()
{
    const HRSRC found = ::FindResourceW(nullptr, L"ARCHIVER_BUNDLE", MAKEINTRESOURCEW(10) /* RT_RCDATA */);
    if (found == nullptr)
        return {};
    const HGLOBAL loaded = ::LoadResource(nullptr, found);
    const void* bytes = loaded != nullptr ? ::LockResource(loaded) : nullptr;
    if (bytes == nullptr)
        return {};
    return ByteBlock(static_cast<const unsigned char*>(bytes), ::SizeofResource(nullptr, found));
}

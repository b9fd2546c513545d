#pragma once
// archiverBundle: the zip archive the program carries, holding the archiver as "WinRAR.exe" at its
// root (recorded executable). Built from autoextract-archiver at build time and linked in as
// read-only data.

#include "platform/file_operations.h"

ByteBlock archiverBundle();

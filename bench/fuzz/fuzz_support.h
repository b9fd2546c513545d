#pragma once
// What the fuzz targets share: failing loudly on a broken invariant, scratch folders that go away
// again, and a look at what a folder holds.

#include <cstddef>
#include <string>
#include <vector>

namespace fuzz {

// Prints "fuzz check failed: what" and aborts when condition is false, so that libFuzzer and the
// regression driver both count the input as a failure.
void check(bool condition, const char* what);

// A new folder under $TMPDIR (or /tmp) whose name starts with tag; removed with its content when
// the process ends normally.
std::string makeScratchFolder(const char* tag);

void writeWholeFile(const std::string& path, const void* data, std::size_t size);
std::string readWholeFile(const std::string& path);

// The names in folder, sorted, without "." and ".."; empty when it cannot be read.
std::vector<std::string> folderEntries(const std::string& folder);

// Removes path and everything below it, also read-only folders; links are removed, not followed.
void removeTree(const std::string& path);

}  // namespace fuzz

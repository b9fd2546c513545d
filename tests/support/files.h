#pragma once
// Reading, writing and looking at files in tests.

#include <cstddef>
#include <filesystem>
#include <string>

// The whole file; "<missing>" when it cannot be opened, so that a missing file never passes for an
// empty one.
std::string readFile(const std::filesystem::path& path);
// Replaces the file's contents with bytes; throws when that fails.
void writeFile(const std::filesystem::path& path, const std::string& bytes);
// Whether something is at path, a final link not followed (a dangling link exists).
bool pathExists(const std::filesystem::path& path);
// The permission bits of path, a final link not followed; 0xFFFFFFFF when nothing is there.
unsigned permissionsOf(const std::filesystem::path& path);
// Bytes that do not compress, the same for the same size and seed.
std::string randomBytes(std::size_t size, unsigned seed);

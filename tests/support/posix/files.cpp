/*
 * Test file helpers on POSIX: whole-file reads and writes in binary mode, existence and permission
 * checks through lstat so that a final link is looked at itself, and seeded pseudo-random
 * contents.
 */
#include "tests/support/files.h"

#include <fstream>
#include <random>
#include <iterator>
#include <stdexcept>

#include <sys/stat.h>

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    // An unopenable file gives the text "<missing>" instead of an empty string.
    if (!in)
        return "<missing>";
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing first flushes the buffer, so a failed write of the last bytes also sets the fail
    // state checked below.
    out.close();
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

bool pathExists(const std::filesystem::path& path)
{
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

unsigned permissionsOf(const std::filesystem::path& path)
{
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0)
        return 0xFFFFFFFFu;
    return status.st_mode & 07777;
}

std::string randomBytes(std::size_t size, unsigned seed)
{
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(generator() & 0xff);
    return bytes;
}

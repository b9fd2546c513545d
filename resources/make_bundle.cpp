// Build-time tool: packs the archiver into the bundle zip as "WinRAR.exe".
//   make_bundle OUTPUT.zip ARCHIVER
// The entry is deflated and recorded as made on Unix with mode 0755, so that unpacking it gives
// a program that runs.

#include <minizip/zip.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/archiver_contract.h"

namespace {

constexpr unsigned long unixExecutableAttributes = (0100755ul << 16);
constexpr int madeOnUnix = (3 << 8) | 20;  // high byte: Unix; low byte: zip format version 2.0

int fail(const std::string& message)
{
    std::fprintf(stderr, "make_bundle: %s\n", message.c_str());
    return 1;
}

bool addFile(zipFile zip, const char* nameInZip, const std::vector<char>& bytes, std::time_t modified)
{
    zip_fileinfo info{};
    if (const std::tm* local = std::localtime(&modified)) {
        info.tmz_date.tm_sec = static_cast<uInt>(local->tm_sec);
        info.tmz_date.tm_min = static_cast<uInt>(local->tm_min);
        info.tmz_date.tm_hour = static_cast<uInt>(local->tm_hour);
        info.tmz_date.tm_mday = static_cast<uInt>(local->tm_mday);
        info.tmz_date.tm_mon = static_cast<uInt>(local->tm_mon);
        info.tmz_date.tm_year = static_cast<uInt>(local->tm_year + 1900);
    }
    info.external_fa = unixExecutableAttributes;
    if (zipOpenNewFileInZip4_64(zip, nameInZip, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, Z_BEST_COMPRESSION,
                                0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, madeOnUnix, 0,
                                0) != ZIP_OK)
        return false;
    const bool written = zipWriteInFileInZip(zip, bytes.data(), static_cast<unsigned>(bytes.size())) == ZIP_OK;
    return zipCloseFileInZip(zip) == ZIP_OK && written;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return fail("usage: make_bundle OUTPUT.zip ARCHIVER");
    const std::string output = argv[1];
    const std::string archiver = argv[2];
    std::ifstream input(archiver, std::ios::binary);
    if (!input)
        return fail("cannot read " + archiver);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
    struct stat status {};
    ::stat(archiver.c_str(), &status);

    // Written beside the target and renamed, so an interrupted build leaves no broken bundle.
    const std::string partial = output + ".partial";
    zipFile zip = zipOpen64(partial.c_str(), APPEND_STATUS_CREATE);
    if (!zip)
        return fail("cannot create " + partial);
    const bool added = addFile(zip, std::string(common::archiverFileName).c_str(), bytes, status.st_mtime);
    if (zipClose(zip, nullptr) != ZIP_OK || !added) {
        std::remove(partial.c_str());
        return fail("cannot write " + partial);
    }
    if (std::rename(partial.c_str(), output.c_str()) != 0)
        return fail("cannot rename " + partial);
    return 0;
}

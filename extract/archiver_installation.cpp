/*
 * Reads the archiver bundle as a zip file and installs or removes what it holds. directoryOf finds
 * the end record at the bundle's tail and walks the central directory as far as its records hold
 * together; entriesInBundle lists those names and archiverInBundle rebuilds one entry's bytes from
 * them. installArchiver writes the bundle into the tool folder and unpacks it there, and
 * removeInstalledArchiver later deletes exactly the names that directory lists, then the emptied
 * folders.
 */
#include "extract/archiver_installation.h"

#include <zlib.h>

#include <cerrno>
#include <algorithm>
#include <cstdint>
#include <vector>

#include "common/archiver_contract.h"
#include "common/byte_order.h"
#include "common/zip_format.h"
#include "extract/folder_layout.h"
#include "platform/file_status.h"
#include "platform/program_file.h"

using namespace folder_layout;

namespace {

InstallProblem problem(InstallProblem::Cause cause, const std::string& path, int error = 0)
{
    return InstallProblem{cause, error, path};
}

bool isFolder(const std::string& path)
{
    const std::optional<FileStatus> status = fileStatus(path);
    return status && status->isFolder;
}

// Negative window bits make zlib read a raw deflate stream with no header, as zip entries hold it.
// The output has exactly expectedSize bytes of room, so a stream that needs more, or ends short of
// it, gives nothing.
std::optional<std::string> inflateRaw(const unsigned char* data, std::size_t size, std::size_t expectedSize)
{
    std::string out(expectedSize, '\0');
    z_stream stream{};
    if (::inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        return std::nullopt;
    stream.next_in = const_cast<unsigned char*>(data);
    stream.avail_in = static_cast<uInt>(size);
    stream.next_out = reinterpret_cast<unsigned char*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = ::inflate(&stream, Z_FINISH);
    const bool whole = result == Z_STREAM_END && stream.total_out == expectedSize;
    ::inflateEnd(&stream);
    return whole ? std::optional<std::string>(std::move(out)) : std::nullopt;
}

// One entry of the bundle's central directory: its name and where its record starts.
struct DirectoryRecord {
    // Points into the bundle's bytes and lives only as long as they do.
    std::string_view name;
    // Where the record's signature starts, counted from the bundle's first byte.
    std::size_t offset = 0;
};

// The central directory's records, as many as hold together (whole, and inside the bundle).
std::vector<DirectoryRecord> directoryOf(ByteBlock bundle)
{
    using common::littleEndian16;
    using common::littleEndian32;
    std::vector<DirectoryRecord> records;
    const unsigned char* bytes = bundle.data();
    const std::size_t size = bundle.size();
    if (size < common::zip::endRecordSize)
        return records;
    // The end record is 22 bytes and only its comment may follow it, so the search starts at the
    // last place a whole record fits and steps back one byte at a time; with no signature anywhere
    // there is no directory.
    std::size_t end = size - common::zip::endRecordSize;
    while (littleEndian32(bytes + end) != common::zip::endRecordSignature) {
        if (end == 0)
            return records;
        --end;
    }
    // Offset 10 of the end record holds the number of entries, offset 16 the directory's start.
    const std::size_t entries = littleEndian16(bytes + end + 10);
    std::size_t at = littleEndian32(bytes + end + 16);
    for (std::size_t index = 0; index < entries; ++index) {
        // The walk stops at the first record that runs past the bundle or lacks its signature,
        // keeping the records before it.
        if (at + common::zip::directoryRecordSize > size ||
            littleEndian32(bytes + at) != common::zip::directoryRecordSignature)
            break;
        const std::size_t nameLength = littleEndian16(bytes + at + 28);
        const std::size_t extraLength = littleEndian16(bytes + at + 30);
        const std::size_t commentLength = littleEndian16(bytes + at + 32);
        // Only the name must lie inside; extra or comment bytes running past the end make the next
        // round's check stop the walk.
        if (at + common::zip::directoryRecordSize + nameLength > size)
            break;
        records.push_back(
            {std::string_view(reinterpret_cast<const char*>(bytes + at + common::zip::directoryRecordSize), nameLength),
             at});
        // A record with a 10-byte name, 24 extra bytes and no comment moves on by 46 + 10 + 24 =
        // 80 bytes.
        at += common::zip::directoryRecordSize + nameLength + extraLength + commentLength;
    }
    return records;
}

}  // namespace

std::vector<std::string> entriesInBundle(ByteBlock bundle)
{
    std::vector<std::string> names;
    for (const DirectoryRecord& record : directoryOf(bundle))
        names.emplace_back(record.name);
    return names;
}

std::string archiverInBundle(ByteBlock bundle)
{
    using common::littleEndian16;
    using common::littleEndian32;
    const unsigned char* bytes = bundle.data();
    const std::size_t size = bundle.size();
    for (const DirectoryRecord& record : directoryOf(bundle)) {
        if (record.name != common::archiverFileName)
            continue;
        // Past the name match every failure returns empty: a later entry of the same name is never
        // tried.
        const unsigned char* at = bytes + record.offset;
        // Central record offsets: 10 method, 16 CRC, 20 packed size, 24 unpacked size, 42 local
        // header.
        const unsigned method = littleEndian16(at + 10);
        const std::uint32_t crc = littleEndian32(at + 16);
        const std::size_t packedSize = littleEndian32(at + 20);
        const std::size_t unpackedSize = littleEndian32(at + 24);
        const std::size_t local = littleEndian32(at + 42);
        if (local + common::zip::localHeaderSize > size ||
            littleEndian32(bytes + local) != common::zip::localHeaderSignature)
            return {};
        // The data follows the local header's own name and extra field, whose lengths (offsets 26
        // and 28) need not match the directory's.
        const std::size_t dataStart = local + common::zip::localHeaderSize + littleEndian16(bytes + local + 26) +
                                      littleEndian16(bytes + local + 28);
        // Compared as a subtraction once dataStart is known to fit, so the sum cannot overflow.
        if (dataStart > size || packedSize > size - dataStart)
            return {};
        std::optional<std::string> data;
        if (method == common::zip::storedMethod && packedSize == unpackedSize)
            data = std::string(reinterpret_cast<const char*>(bytes + dataStart), packedSize);
        else if (method == common::zip::deflatedMethod)
            data = inflateRaw(bytes + dataStart, packedSize, unpackedSize);
        // Any other method leaves data empty; what is rebuilt must match the directory's CRC.
        if (!data || ::crc32(0, reinterpret_cast<const Bytef*>(data->data()), static_cast<uInt>(data->size())) != crc)
            return {};
        return *data;
    }
    return {};
}

std::optional<InstallProblem> installArchiver(const std::string& folder, ByteBlock bundle)
{
    using Cause = InstallProblem::Cause;
    const std::string toolFolder = join(folder, toolFolderSuffix);
    // A folder that already exists counts as made.
    if (!createDirectory(toolFolder) && (errno != EEXIST || !isFolder(toolFolder)))
        return problem(Cause::systemError, toolFolder, errno);

    const std::string bundleFile = join(folder, bundleFileSuffix);
    if (!writeBytesToFile(bundleFile, bundle))
        return problem(Cause::systemError, bundleFile, errno);

    // Any result but 1 counts as a damaged bundle.
    if (unzipToFolder(bundleFile, toolFolder) != 1)
        return problem(Cause::bundleDamaged, bundleFile);

    // Only this user may change what runs: the check before each run insists on it.
    const std::string archiver = join(folder, archiverSuffix);
    if (!makeProgramPrivate(archiver))
        return problem(Cause::archiverMissing, archiver);
    return std::nullopt;
}

void removeInstalledArchiver(const std::string& folder, ByteBlock bundle)
{
    const std::string toolFolder = join(folder, toolFolderSuffix);
    // Files first, then folders from the deepest up: a folder goes only once nothing is left in it.
    std::vector<std::string> folders;
    for (const std::string& name : entriesInBundle(bundle)) {
        // unzipToFolder never wrote outside the tool folder; names that would lead out are not ours.
        if (name.empty() || name.front() == '/' || name.find("..") != std::string::npos ||
            name.find('\\') != std::string::npos)
            continue;
        const std::string path = toolFolder + "/" + name;
        // A name ending in '/' is a folder entry, kept without its slash.
        if (name.back() == '/')
            folders.push_back(path.substr(0, path.size() - 1));
        else
            removeFile(path);
        // Every parent of a name is listed too: "a/b/c.dll" adds "a" and "a/b"; the test on slash
        // + 1 leaves out a folder entry's own trailing slash.
        for (std::size_t slash = name.find('/'); slash != std::string::npos && slash + 1 < name.size();
             slash = name.find('/', slash + 1))
            folders.push_back(toolFolder + "/" + name.substr(0, slash));
    }
    removeFile(join(folder, bundleFileSuffix));
    removeFile(join(folder, lockFileSuffix));
    // More slashes sort first, so each folder is tried after everything inside it.
    std::sort(folders.begin(), folders.end(), [](const std::string& a, const std::string& b) {
        return std::count(a.begin(), a.end(), '/') > std::count(b.begin(), b.end(), '/');
    });
    for (const std::string& path : folders)
        removeEmptyFolder(path);
    // The tool folder goes last, and stays if anything else is left in it.
    removeEmptyFolder(toolFolder);
}

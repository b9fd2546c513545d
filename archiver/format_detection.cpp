#include "archiver/format_detection.h"

#include <algorithm>
#include <cstring>

#include "archiver/file_system.h"
#include "archiver/libarchive_reader.h"
#include "archiver/rar_reader.h"
#include "archiver/iso9660_check.h"
#include "archiver/udf_reader.h"
#include "common/rar_format.h"
#include "common/split_sets.h"
#include "common/unique_fd.h"

namespace archiver {

namespace {

bool startsWith(const unsigned char* bytes, std::size_t length, const char* signature, std::size_t signatureLength)
{
    return length >= signatureLength && std::memcmp(bytes, signature, signatureLength) == 0;
}

// Which tree of a bridge disc (ISO 9660 and UDF) to read. A Windows installation disc's ISO 9660
// tree holds a README only: UDF. One made with genisoimage -udf -R holds the same files in both,
// but only Rock Ridge keeps names longer than 64 characters and POSIX modes (its UDF tree cuts the
// names and loses the modes): the ISO 9660 tree, when it has Rock Ridge and lists at least as much.
bool rockRidgeTreeIsRicher(int archiveFd)
{
    IsoBounds bounds;
    std::string problem;
    if (!checkIsoImage(archiveFd, bounds, problem) || !bounds.rockRidge)
        return false;
    const std::optional<std::uint64_t> udfEntries = udfEntryCount(archiveFd);
    return !udfEntries || bounds.primaryEntries >= *udfEntries;
}

}  // namespace

ArchiveFormat detectFormat(int archiveFd)
{
    unsigned char head[8] = {};
    const std::int64_t got = common::readAt(archiveFd, 0, head, sizeof head);
    const std::size_t length = got > 0 ? static_cast<std::size_t>(got) : 0;
    // The RAR 4 and RAR 5 signatures share their first six bytes.
    constexpr std::size_t rarSignatureStem = 6;
    if (length >= rarSignatureStem && std::equal(head, head + rarSignatureStem, common::rar::rar5Signature.begin()))
        return ArchiveFormat::Rar;
    if (startsWith(head, length, "7z\xBC\xAF\x27\x1C", 6))
        return ArchiveFormat::SevenZip;
    if (startsWith(head, length, "PK\x03\x04", 4) || startsWith(head, length, "PK\x05\x06", 4) ||
        startsWith(head, length, "PK\x07\x08", 4) || startsWith(head, length, "PK00", 4))
        return ArchiveFormat::Zip;
    unsigned char volumeDescriptor[5] = {};
    const bool iso9660 = common::readAt(archiveFd, 32769, volumeDescriptor, sizeof volumeDescriptor) == 5 &&
                         std::memcmp(volumeDescriptor, "CD001", 5) == 0;
    if (carriesUdf(archiveFd))
        return iso9660 && rockRidgeTreeIsRicher(archiveFd) ? ArchiveFormat::Iso9660 : ArchiveFormat::Udf;
    return iso9660 ? ArchiveFormat::Iso9660 : ArchiveFormat::Unknown;
}

std::unique_ptr<ArchiveReader> makeReader(ArchiveFormat format, const std::string& path, int archiveFd,
                                          const std::optional<std::string>& password, unsigned decodingThreads)
{
    if (format == ArchiveFormat::Rar)
        return makeRarReader(path, password);
    if (format == ArchiveFormat::Udf)
        return makeUdfReader(archiveFd);
    // x.7z.001 …, x.zip.001 … and spanned zips (x.z01 … x.zip) are read through all their parts.
    const std::size_t slash = path.find_last_of(backslashSeparatesFolders() ? "/\\" : "/");
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::vector<std::string> parts;
    if (format != ArchiveFormat::Iso9660) {
        if (const std::optional<common::SplitSet> set = common::splitSetOf(folder, name)) {
            for (const std::string& part : common::partsInReadingOrder(name, *set))
                parts.push_back(folder + "/" + part);
        }
    }
    return std::make_unique<LibarchiveReader>(format, archiveFd, std::move(parts), password, decodingThreads);
}

}  // namespace archiver

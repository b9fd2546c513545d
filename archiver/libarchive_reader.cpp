#include "archiver/libarchive_reader.h"

#include <archive.h>
#include <archive_entry.h>
#include <unistd.h>

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <unordered_map>
#include <string_view>
#include <vector>

#include "archiver/deflate64.h"
#include "archiver/file_system.h"
#include "archiver/iso9660_check.h"
#include "archiver/libarchive_descriptor.h"
#include "archiver/libarchive_parts.h"
#include "common/unique_fd.h"
#include "common/zip_format.h"
#include "archiver/problem_log.h"
#include "archiver/seven_zip_block_pool.h"
#include "archiver/seven_zip_decoding_pool.h"
#include "archiver/zip_central_directory.h"
#include "archiver/zip_decoding_pool.h"
#include "archiver/zip_entry_streams.h"
#include "archiver/zip_password_check.h"

namespace archiver {

namespace {

struct ArchiveCloser {
    void operator()(archive* handle) const { archive_read_free(handle); }
};

// Whether text holds word, in any letter case (ASCII).
bool mentions(const char* text, const char* word)
{
    if (!text)
        return false;
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    const std::string_view haystack(text);
    const std::string_view needle(word);
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end(),
                       [&](char a, char b) { return lower(a) == lower(b); }) != haystack.end();
}

std::string errorOf(archive* handle)
{
    const char* text = archive_error_string(handle);
    return text ? text : "unknown error";
}

// What libarchive sets as the error number of a format error (ARCHIVE_ERRNO_FILE_FORMAT, private to
// it): EILSEQ on Linux and Windows.
constexpr int libarchiveFormatError = EILSEQ;

// 7-Zip's own AES-256 is read (scripts/patches/libarchive-7zip-with-aes.patch); the other schemes a
// 7z header can name (ZipCrypto, RAR's AES-128), which 7-Zip itself never writes, are not.
constexpr const char* sevenZipEncryption =
    "Unsupported encryption: the 7z archive is encrypted with a method other than 7-Zip's AES-256";

// libarchive's messages for what it cannot read (a compression method, a filter, an encryption
// scheme) begin with "Unsupported"; its message is its own text, never one of our names, and only
// its start is looked at. Anything else that stops it is damage.
ReadOutcome stopOutcomeOf(archive* handle, const std::string& message)
{
    if (archive_errno(handle) == ENOMEM)
        return ReadOutcome::OutOfMemory;
    return message.starts_with("Unsupported") ? ReadOutcome::Unsupported : ReadOutcome::Fatal;
}

// Which of libarchive's failures is the checksum's, which the password's.
DataOutcome dataOutcomeOf(archive* handle)
{
    const char* text = archive_error_string(handle);
    if (mentions(text, "crc") || mentions(text, "checksum"))
        return DataOutcome::ChecksumError;
    if (mentions(text, "passphrase") || mentions(text, "encrypt") || mentions(text, "decrypt"))
        return DataOutcome::PasswordNeeded;
    return DataOutcome::Unreadable;
}

void describeHost(ArchiveFormat format, archive_entry* item, ZipOrigins& zipOrigins,
                  common::NameEncoding zipNamesEncoding, Entry& entry)
{
    const mode_t mode = archive_entry_perm(item);
    switch (format) {
    case ArchiveFormat::Iso9660:
        entry.host = HostSystem::Iso9660;
        entry.unixMode = mode;
        entry.hasUnixMode = true;
        return;
    case ArchiveFormat::Zip: {
        const auto origin = zipOrigins.find(zipOriginKey(entry.rawName));
        if (origin != zipOrigins.end()) {
            const ZipEntryOrigin found = origin->second;
            zipOrigins.erase(origin);
            if (!found.nameIsUtf8) {
                entry.rawName = found.storedName;
                entry.nameEncoding = zipNamesEncoding;
            }
            if (found.system == 3 || found.system == 19) {  // Unix, macOS
                entry.host = HostSystem::Unix;
                entry.unixMode = static_cast<mode_t>((found.externalAttributes >> 16) & 07777);
                entry.hasUnixMode = (found.externalAttributes >> 16) != 0;
            } else {
                entry.host = HostSystem::Windows;
                entry.windowsAttributes = found.externalAttributes & 0xFFFF;
            }
            return;
        }
        break;
    }
    default:
        break;
    }
    // 7z, or a zip entry the directory did not tell about. libarchive takes a 7z entry's Unix mode
    // when the archiver stored one; for one made on Windows it gives 0666 (folders 0777) and turns
    // the read-only attribute into an owner without write permission. Those defaults are not modes
    // anybody chose, so such entries get the usual modes instead of world-writable ones.
    entry.host = HostSystem::Unix;
    entry.unixMode = mode;
    const mode_t windowsDefault = entry.kind == EntryKind::Directory ? 0777 : 0666;
    entry.hasUnixMode = !(format == ArchiveFormat::SevenZip && mode == windowsDefault);
}

Entry describe(ArchiveFormat format, archive_entry* item, ZipOrigins& zipOrigins, common::NameEncoding zipNamesEncoding)
{
    Entry entry;
    entry.rawName = entryPathname(item);
    if (const char* hardlink = archive_entry_hardlink(item)) {
        entry.kind = EntryKind::HardLink;
        entry.linkTarget = hardlink;
    } else {
        switch (archive_entry_filetype(item)) {
        case AE_IFDIR:
            entry.kind = EntryKind::Directory;
            break;
        case AE_IFLNK: {
            entry.kind = EntryKind::SymbolicLink;
            const char* target = archive_entry_symlink(item);
            entry.linkTarget = target ? target : "";
            break;
        }
        case AE_IFREG:
        case 0:
            entry.kind = EntryKind::File;
            break;
        default:
            entry.kind = EntryKind::Special;
            break;
        }
    }
    describeHost(format, item, zipOrigins, zipNamesEncoding, entry);
    if (archive_entry_mtime_is_set(item)) {
        entry.hasModificationTime = true;
        entry.modificationTime.tv_sec = archive_entry_mtime(item);
        entry.modificationTime.tv_nsec = archive_entry_mtime_nsec(item);
    }
    entry.encrypted = archive_entry_is_data_encrypted(item) != 0;
    entry.size = archive_entry_size_is_set(item) ? archive_entry_size(item) : -1;
    return entry;
}

// What the archive says about an entry's data, to hold the delivered bytes against (libarchive
// checks the CRC-32 of zip entries itself).
struct ExpectedData {
    std::int64_t size = -1;  // -1: not said
};

// One answer of archive_read_data_block.
struct DataBlock {
    int result = ARCHIVE_OK;
    const void* bytes = nullptr;
    std::size_t size = 0;
    la_int64_t offset = 0;
};

DataBlock readDataBlock(archive* handle)
{
    DataBlock block;
    block.result = archive_read_data_block(handle, &block.bytes, &block.size, &block.offset);
    return block;
}

// Copies one entry's data; false when the archive cannot be read on (the error is fatal). Data that
// libarchive warns about (a CRC-32 that does not match among them), that runs past its stated size or
// ends short of it is damaged: the entry ends as a checksum error and is not kept.
// damageMeansWrongPassword: the data was decrypted with the password given and nothing else tells
// a wrong password (7-Zip's AES has no check value), so data that cannot be decoded is taken as
// decrypted with the wrong key; what libarchive calls a format error (AES properties asking for
// absurd work, data cut short) stays damage, and what it does not support stays unsupported.
bool copyData(archive* handle, const ExpectedData& expected, EntryData& data, bool damageMeansWrongPassword = false)
{
    static const std::vector<char> zeros(64 * 1024);
    std::int64_t written = 0;
    auto deliver = [&](const void* bytes, std::size_t length) {
        written += static_cast<std::int64_t>(length);
        return data.write(bytes, length);
    };
    auto fillWithZeros = [&](std::int64_t end) {
        while (end > written) {
            const std::size_t gap = static_cast<std::size_t>(std::min<std::int64_t>(end - written, zeros.size()));
            if (!deliver(zeros.data(), gap))
                return false;
        }
        return true;
    };
    for (;;) {
        const auto [result, block, size, offset] = readDataBlock(handle);
        if (result == ARCHIVE_EOF) {
            // A zisofs file's blocks of zeros at its end come from libarchive as any other block
            // (scripts/patches/libarchive-zisofs-truncated.patch): data that ends early is damaged.
            const bool whole = expected.size < 0 || written == expected.size;
            data.finish(whole ? DataOutcome::Complete : DataOutcome::ChecksumError);
            return true;
        }
        if (result < ARCHIVE_WARN) {
            const bool wrongKey = damageMeansWrongPassword && archive_errno(handle) != libarchiveFormatError &&
                                  !mentions(archive_error_string(handle), "not supported");
            data.finish(wrongKey ? DataOutcome::ChecksumError : dataOutcomeOf(handle));
            return result != ARCHIVE_FATAL;
        }
        // Any warning about the data (a bad CRC, a wrong size, a stream ending early) means it is
        // damaged; the rest of the entry is skipped by the next header.
        if (result == ARCHIVE_WARN) {
            const DataOutcome outcome = dataOutcomeOf(handle);
            data.finish(outcome == DataOutcome::PasswordNeeded ? outcome : DataOutcome::ChecksumError);
            return true;
        }
        if (offset < written || (expected.size >= 0 && static_cast<std::uint64_t>(offset) + size >
                                                           static_cast<std::uint64_t>(expected.size))) {
            data.finish(DataOutcome::ChecksumError);
            return true;
        }
        // Sparse data: the gap reads as zeros.
        if (!fillWithZeros(offset)) {
            data.finish(DataOutcome::Interrupted);
            return true;
        }
        if (size > 0 && !deliver(block, size)) {
            data.finish(DataOutcome::Interrupted);
            return true;
        }
    }
}

// Zip method 9, Deflate64, which libarchive lists but cannot decode: the data is read from the
// archive and decoded here, no further than the declared size, and checked against the declared
// size and CRC-32 like every zip entry's. Returns how the data ended; problem receives the
// decoder's reason when it could not decode the data.
DataOutcome copyDeflate64(int archiveFd, const ZipDirectoryEntry& record, Deflate64Decoder& decoder, EntryData& data,
                          std::string& problem)
{
    DataOutcome outcome = DataOutcome::Complete;
    if (record.flags & 0x0001) {
        outcome = DataOutcome::PasswordNeeded;
    } else if (!record.dataOffset) {
        outcome = DataOutcome::Unreadable;
        problem = "no local header where the central directory says";
    } else {
        ZipEntryBytes input(archiveFd, *record.dataOffset, record.compressedSize);
        CheckedZipOutput<EntryData> output(data);
        const InflateResult result = decoder.decode(input, output, record.uncompressedSize);
        if (result == InflateResult::WriteFailed) {
            outcome = DataOutcome::Interrupted;
        } else if (result != InflateResult::Done) {
            outcome = DataOutcome::Unreadable;
            problem = decoder.problem();
        } else if (!output.matches(record)) {
            outcome = DataOutcome::ChecksumError;
        }
    }
    data.finish(outcome);
    return outcome;
}

// A disc stores a plain file's bytes as they are, in one piece: they are copied from the image to
// the new file by the writing thread (by the kernel where it can), without passing through
// libarchive's buffers or this thread. Only where the walk of the image found plain data of the
// entry's size right where libarchive stands: libarchive has moved to the start of the entry's one
// extent, and hands out that extent as it is unless a Rock Ridge ZF entry marks it as zisofs, which
// the walk would have seen in every record naming that extent. Files of several extents (4 GiB and
// more) are never plain data in one piece.
// False when the entry is left to libarchive.
bool copyDiscFileDirectly(archive* handle, int archiveFd, std::uint64_t imageSize, const IsoBounds& disc,
                          const Entry& entry, EntryData& data)
{
    if (entry.kind != EntryKind::File || entry.size <= 0)
        return false;
    const la_int64_t position = archive_filter_bytes(handle, 0);
    const auto plain = disc.plainFiles.find(static_cast<std::uint64_t>(position));
    if (position < 0 || plain == disc.plainFiles.end() || plain->second != static_cast<std::uint64_t>(entry.size) ||
        static_cast<std::uint64_t>(position + entry.size) > imageSize)
        return false;
    data.finish(data.copyLater(archiveFd, position, static_cast<std::uint64_t>(entry.size)) ? DataOutcome::Complete
                                                                                            : DataOutcome::Interrupted);
    return true;
}

// Holds libarchive to what the walk of an ISO image found in it: a reading that gives more
// entries than the folders list, a name again and again, or more data than the records declare, is
// going round in circles.
class IsoLimits {
public:
    explicit IsoLimits(const IsoBounds& bounds) : entriesFound_(bounds.entries), bytesDeclared_(bounds.bytes)
    {
        // Room for every name the walk of the image found (each seen once, unless it repeats), so
        // that the table is not grown again and again; no more than a bounded amount beforehand.
        timesSeen_.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(entriesFound_, namesReserved)));
    }

    // False, with the reason in message, when the entry is one too many.
    bool admit(const Entry& entry, std::string& message)
    {
        if (++entries_ > entriesFound_ + spareEntries) {
            message = "the image gives more entries than its folders list (" + std::to_string(entriesFound_) +
                      "): it is being read over and over";
            return false;
        }
        if (++timesSeen_[std::hash<std::string>{}(entry.rawName)] > mostRepeats) {
            message = "the image gives " + shownName(entry.rawName) + " over and over";
            return false;
        }
        if (entry.kind == EntryKind::File && entry.size > 0) {
            bytes_ += static_cast<std::uint64_t>(entry.size);
            if (bytes_ > bytesDeclared_) {
                message =
                    "the image gives more data than its records declare (" + std::to_string(bytesDeclared_) + " bytes)";
                return false;
            }
        }
        return true;
    }

private:
    static constexpr std::uint64_t spareEntries = 16;  // the root and the Rock Ridge relocation folder
    static constexpr unsigned mostRepeats = 4;
    static constexpr std::uint64_t namesReserved = 1 << 20;
    std::uint64_t entriesFound_;
    std::uint64_t bytesDeclared_;
    std::uint64_t entries_ = 0;
    std::uint64_t bytes_ = 0;
    std::unordered_map<std::size_t, unsigned> timesSeen_;
};

// The zip reader libarchive chose (the format may have been found by libarchive alone).
bool readsZip(archive* handle)
{
    return (archive_format(handle) & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_ZIP;
}

}  // namespace

bool copyLibarchiveData(archive* handle, std::int64_t expectedSize, EntryData& data, ReadOutcome& outcome,
                        std::string& message)
{
    ExpectedData expected;
    expected.size = expectedSize;
    if (copyData(handle, expected, data))
        return true;
    message = errorOf(handle);
    outcome = stopOutcomeOf(handle, message);
    return false;
}

LibarchiveReader::LibarchiveReader(ArchiveFormat format, int archiveFd, std::vector<std::string> parts,
                                   std::optional<std::string> password, unsigned decodingThreads)
    : format_(format), archiveFd_(archiveFd), parts_(std::move(parts)), password_(std::move(password)),
      decodingThreads_(decodingThreads)
{
}

std::unique_ptr<SevenZipDecodingPool>
LibarchiveReader::sevenZipFolderPool(unsigned folders, std::uint64_t largestDictionary, EntrySink& sink) const
{
    // One folder is decoded on the reading thread as before; so is an archive in parts (its reader
    // reads them by name) and an encrypted one (a wrong password is told on the first file).
    if (folders < 2 || parts_.size() > 1 || password_ || decodingThreads_ == 0 || !sink.takesDataFromWorkers())
        return nullptr;
    FileStatus status;
    if (!statOf(archiveFd_, status))
        return nullptr;
    const unsigned workers = SevenZipDecodingPool::workersFor(decodingThreads_, folders, largestDictionary);
    std::vector<common::UniqueFd> readers;
    for (unsigned i = 0; i < workers; ++i)
        if (common::UniqueFd reader(openArchiveAgain(archiveFd_)); reader)
            readers.push_back(std::move(reader));
    if (readers.size() != workers)
        return nullptr;
    return std::make_unique<SevenZipDecodingPool>(std::move(readers), status.size, sink);
}

std::unique_ptr<SevenZipBlockPool> LibarchiveReader::sevenZipBlockPool(archive* handle, unsigned folders,
                                                                       EntrySink& sink) const
{
    // An archive of several folders has them decoded side by side instead; one in parts or
    // encrypted stays on the reading thread, as there.
    if (folders != 1 || parts_.size() > 1 || password_ || decodingThreads_ == 0 || !sink.takesDataFromWorkers())
        return nullptr;
    FileStatus status;
    if (!statOf(archiveFd_, status))
        return nullptr;
    std::optional<SevenZipBlockPool::Layout> layout = SevenZipBlockPool::layoutOf(handle, 0, archiveFd_, status.size);
    if (!layout)
        return nullptr;
    const unsigned workers = SevenZipDecodingPool::workersFor(
        decodingThreads_, static_cast<unsigned>(layout->blocks.size()), SevenZipBlockPool::largestDictionary(*layout));
    std::vector<common::UniqueFd> readers;
    for (unsigned i = 0; i < workers; ++i)
        if (common::UniqueFd reader(openArchiveAgain(archiveFd_)); reader)
            readers.push_back(std::move(reader));
    if (readers.size() != workers)
        return nullptr;
    return std::make_unique<SevenZipBlockPool>(std::move(*layout), std::move(readers));
}

ReadOutcome LibarchiveReader::extractAll(EntrySink& sink, std::string& message)
{
    // A split zip is read as a stream of its local entries, one after the other through the parts
    // (a spanned one's directory counts offsets per part): no entry can share another's bytes that
    // way, and libarchive checks each entry's CRC itself.
    const bool inParts = parts_.size() > 1;
    if (format_ == ArchiveFormat::Zip && !inParts) {
        // A zip with no entries is its end record alone, which libarchive does not recognise.
        char head[4] = {};
        if (common::readAt(archiveFd_, 0, head, sizeof head) == 4 && std::memcmp(head, "PK\x05\x06", 4) == 0)
            return ReadOutcome::Ok;
    }
    std::optional<IsoLimits> isoLimits;
    IsoBounds disc;
    std::uint64_t imageSize = 0;
    if (format_ == ArchiveFormat::Iso9660) {
        if (!checkIsoImage(archiveFd_, disc, message))
            return ReadOutcome::Fatal;
        isoLimits.emplace(disc);
        if (FileStatus status; statOf(archiveFd_, status))
            imageSize = status.size;
    }
    std::unique_ptr<archive, ArchiveCloser> handle(archive_read_new());
    if (!handle)
        return ReadOutcome::OutOfMemory;
    archive* a = handle.get();
    if ((format_ == ArchiveFormat::Zip || format_ == ArchiveFormat::Unknown) && !inParts)
        archive_read_support_format_zip_seekable(a);
    if ((format_ == ArchiveFormat::Zip || format_ == ArchiveFormat::Unknown) && inParts)
        archive_read_support_format_zip_streamable(a);
    if (format_ == ArchiveFormat::SevenZip || format_ == ArchiveFormat::Unknown)
        archive_read_support_format_7zip(a);
    if (format_ == ArchiveFormat::Iso9660 || format_ == ArchiveFormat::Unknown)
        archive_read_support_format_iso9660(a);
    std::vector<ZipDirectoryEntry> zipDirectory;
    if ((format_ == ArchiveFormat::Zip || format_ == ArchiveFormat::Unknown) && !inParts)
        zipDirectory = readZipDirectory(archiveFd_);
    ZipOrigins zipOrigins = zipOriginsOf(zipDirectory);
    const common::NameEncoding zipNamesEncoding = unmarkedNamesEncoding(zipDirectory);
    std::unordered_map<std::uint64_t, std::size_t> zipEntryByData;  // where its data starts -> directory index
    std::unique_ptr<Deflate64Decoder> deflate64;                    // made for the first Deflate64 entry
    bool zipChecked = false;
    const ArchiveFormat describedAs = format_ == ArchiveFormat::Unknown ? ArchiveFormat::Zip : format_;

    // Whether the encrypted files can be opened is known before the plain ones are written.
    if (hasEncryptedFiles(zipDirectory)) {
        ZipOrigins origins = zipOriginsOf(zipDirectory);
        const auto wanted = [&](archive_entry* item) {
            return sink.wantsData(describe(describedAs, item, origins, zipNamesEncoding));
        };
        switch (checkZipPassword(archiveFd_, password_, wanted, message)) {
        case ZipPasswordVerdict::Needed:
        case ZipPasswordVerdict::Wrong:  // with a password given: the password is wrong
            return ReadOutcome::PasswordNeeded;
        case ZipPasswordVerdict::NothingEncrypted:
        case ZipPasswordVerdict::Opens:
            break;
        }
    }
    if (password_ && archive_read_add_passphrase(a, password_->c_str()) != ARCHIVE_OK)
        return ReadOutcome::OutOfMemory;
    // A zip whose every entry the workers decode is read by libarchive for its headers alone. An
    // encrypted one, or one read through its parts, stays on this thread.
    std::unique_ptr<ZipDecodingPool> pool;
    if (!inParts && !password_ && decodingThreads_ > 0 && sink.takesDataFromWorkers() &&
        ZipDecodingPool::decodesAll(zipDirectory)) {
        std::vector<common::UniqueFd> readers;
        for (unsigned i = 0; i < decodingThreads_; ++i)
            if (common::UniqueFd reader(openArchiveAgain(archiveFd_)); reader)
                readers.push_back(std::move(reader));
        if (readers.size() == decodingThreads_)
            pool = std::make_unique<ZipDecodingPool>(std::move(readers), sink);
    }
    // libarchive reads a block wherever it goes on: for the headers alone a small one serves, since
    // it leaps over the data of every entry.
    const std::size_t blockSize = pool ? 64 * 1024 : 1 << 20;
    const int opened =
        inParts ? openArchiveParts(a, parts_, blockSize) : openArchiveDescriptor(a, archiveFd_, blockSize);
    if (opened != ARCHIVE_OK) {
        message = errorOf(a);
        return stopOutcomeOf(a, message);
    }
    bool passwordNeeded = false;
    // A 7z of several folders has them decoded side by side (seven_zip_decoding_pool.h), when it is
    // read from one file without a password; known once its headers are read.
    std::unique_ptr<SevenZipDecodingPool> folderPool;
    // A 7z of one LZMA2 folder written in blocks has the blocks decoded side by side
    // (seven_zip_block_pool.h).
    std::unique_ptr<SevenZipBlockPool> blockPool;
    bool folderPoolDecided = false;
    std::uint64_t headersRead = 0;
    const ReadOutcome walked = [&] {
        for (;;) {
            if ((pool && pool->readEnded()) || (folderPool && folderPool->readEnded()) ||
                (blockPool && blockPool->readEnded()))
                return ReadOutcome::Fatal;  // finishAll says why
            archive_entry* item = nullptr;
            const int result = archive_read_next_header(a, &item);
            if (result == ARCHIVE_EOF)
                break;
            if (result == ARCHIVE_FATAL || result == ARCHIVE_RETRY || !item) {
                message = errorOf(a);
                if (archive_errno(a) == ENOMEM)
                    return ReadOutcome::OutOfMemory;
                // A 7z whose header is encrypted names the passphrase when it has none, or when what
                // it decrypted is no header (the password is wrong).
                if (mentions(message.c_str(), "passphrase"))
                    return ReadOutcome::PasswordNeeded;
                if (archive_format(a) == ARCHIVE_FORMAT_7ZIP && mentions(message.c_str(), "encrypt")) {
                    message = sevenZipEncryption;
                    return ReadOutcome::EncryptedSevenZip;
                }
                if (mentions(message.c_str(), "encrypt"))
                    return ReadOutcome::PasswordNeeded;
                return stopOutcomeOf(a, message);
            }
            if (!zipChecked && readsZip(a)) {
                // Before the first entry is written: entries that share bytes are refused as a whole.
                zipChecked = true;
                if (const std::optional<ZipOverlap> overlap = findZipOverlap(zipDirectory)) {
                    const ZipDirectoryEntry& first = zipDirectory[overlap->first];
                    const ZipDirectoryEntry& second = zipDirectory[overlap->second];
                    message = "the entries " + shownName(first.name) + " and " + shownName(second.name) +
                              " overlap (bytes " + std::to_string(second.localHeaderOffset) + " to " +
                              std::to_string(std::min(first.end(), second.end()) - 1) +
                              " belong to both, the layout of a zip bomb); nothing is extracted";
                    return ReadOutcome::Fatal;
                }
                zipEntryByData.reserve(zipDirectory.size());
                for (std::size_t i = 0; i < zipDirectory.size(); ++i) {
                    if (zipDirectory[i].dataOffset)
                        zipEntryByData.emplace(*zipDirectory[i].dataOffset, i);
                }
            }
            // Every header read counts, as the 7z workers' readers count them.
            const std::uint64_t entryIndex = headersRead++;
            unsigned folders = 0;
            la_int64_t largestDictionary = 0;
            const int folder = archive_read_7zip_entry_folder(a, &folders, &largestDictionary);
            if (!folderPoolDecided) {
                folderPoolDecided = true;
                blockPool = sevenZipBlockPool(a, folders, sink);
                if (!blockPool)
                    folderPool = sevenZipFolderPool(folders, static_cast<std::uint64_t>(largestDictionary), sink);
            }
            if (result == ARCHIVE_FAILED) {
                // The entry alone cannot be read (a 7z link whose target no path can hold, among
                // others); its name, when libarchive got that far, says which.
                const std::string name = item ? entryPathname(item) : std::string();
                sink.warn(name.empty() ? errorOf(a) : shownName(name) + ": " + errorOf(a));
                continue;
            }
            // ARCHIVE_WARN here is libarchive saying a name is not in the locale's character set (the
            // writer decodes names itself), or that a zip entry's local header disagrees with the
            // central directory about its CRC-32 or sizes. libarchive checks the data against the CRC-32
            // of the local header, which is the directory's unless it says so here: such an entry is
            // damaged, whatever its data holds.
            const bool headersDisagree =
                result == ARCHIVE_WARN && readsZip(a) && mentions(archive_error_string(a), "inconsistent");
            const Entry entry = describe(describedAs, item, zipOrigins, zipNamesEncoding);
            if (isoLimits && !isoLimits->admit(entry, message))
                return ReadOutcome::Fatal;
            if (entry.encrypted && entry.kind == EntryKind::File && !password_)
                passwordNeeded = true;
            if (pool && entry.kind == EntryKind::File && !entry.encrypted && !headersDisagree) {
                // libarchive has read the local header: it stands where the entry's data starts.
                const auto found = zipEntryByData.find(static_cast<std::uint64_t>(archive_filter_bytes(a, 0)));
                if (found != zipEntryByData.end()) {
                    if (std::unique_ptr<WorkerData> data = sink.beginForWorker(entry))
                        pool->submit(zipDirectory[found->second], std::move(data));
                    continue;
                }
            }
            if (blockPool && entry.kind == EntryKind::File && !entry.encrypted && folder == 0) {
                const la_int64_t substream = archive_read_7zip_entry_substream(a);
                if (substream >= 0 && blockPool->holds(static_cast<std::size_t>(substream))) {
                    // The reader passes over the data without decoding it: the workers decode it.
                    if (std::unique_ptr<WorkerData> data = sink.beginForWorker(entry))
                        blockPool->submit(static_cast<std::size_t>(substream), std::move(data));
                    continue;
                }
            }
            if (folderPool && entry.kind == EntryKind::File && !entry.encrypted && folder >= 0) {
                // The reader passes over the data without decoding it: its worker decodes it.
                if (std::unique_ptr<WorkerData> data = sink.beginForWorker(entry))
                    folderPool->submit(entryIndex, static_cast<unsigned>(folder), entry.size, std::move(data));
                continue;
            }
            std::unique_ptr<EntryData> data = sink.begin(entry);
            if (!data)
                continue;
            if (entry.encrypted && !password_) {
                data->finish(DataOutcome::PasswordNeeded);
                continue;
            }
            if (headersDisagree) {
                data->finish(DataOutcome::ChecksumError);
                continue;
            }
            ExpectedData expected;
            expected.size = entry.size;
            if (format_ == ArchiveFormat::Iso9660 && copyDiscFileDirectly(a, archiveFd_, imageSize, disc, entry, *data))
                continue;
            if (zipChecked) {
                // libarchive has read the local header: it stands where the entry's data starts.
                const auto found = zipEntryByData.find(static_cast<std::uint64_t>(archive_filter_bytes(a, 0)));
                if (found != zipEntryByData.end()) {
                    const ZipDirectoryEntry& record = zipDirectory[found->second];
                    if (record.method == common::zip::deflate64Method) {
                        if (!deflate64)
                            deflate64 = std::make_unique<Deflate64Decoder>(DeflateVariant::Deflate64);
                        std::string problem;
                        const DataOutcome outcome = copyDeflate64(archiveFd_, record, *deflate64, *data, problem);
                        if (outcome == DataOutcome::PasswordNeeded)
                            passwordNeeded = true;
                        if (!problem.empty())
                            sink.warn(shownName(record.name) + ": Deflate64 data: " + problem);
                        continue;
                    }
                    expected.size = static_cast<std::int64_t>(record.uncompressedSize);
                }
            }
            const bool decryptedSevenZip = entry.encrypted && password_ && describedAs == ArchiveFormat::SevenZip;
            if (!copyData(a, expected, *data, decryptedSevenZip)) {
                message = errorOf(a);
                if (describedAs == ArchiveFormat::SevenZip && mentions(message.c_str(), "encrypt") &&
                    mentions(message.c_str(), "not supported")) {
                    message = sevenZipEncryption;
                    return ReadOutcome::EncryptedSevenZip;
                }
                // A wrong key makes the decoder fail, and the rest of the folder cannot be read either.
                if (decryptedSevenZip && archive_errno(a) != libarchiveFormatError)
                    return ReadOutcome::PasswordNeeded;
                return stopOutcomeOf(a, message);
            }
        }
        return passwordNeeded ? ReadOutcome::PasswordNeeded : ReadOutcome::Ok;
    }();
    // Whatever ended the walk, every entry handed over is taken back first; one whose data could
    // not be decoded ended the read before anything the walk met after it.
    if (pool) {
        std::string ended;
        if (!pool->finishAll(ended)) {
            message = ended;
            return ReadOutcome::Fatal;
        }
    }
    if (folderPool) {
        std::string ended;
        ReadOutcome endedAs = ReadOutcome::Fatal;
        if (!folderPool->finishAll(endedAs, ended)) {
            message = ended;
            return endedAs;
        }
    }
    if (blockPool) {
        std::string ended;
        ReadOutcome endedAs = ReadOutcome::Fatal;
        if (!blockPool->finishAll(endedAs, ended)) {
            message = ended;
            return endedAs;
        }
    }
    return walked;
}

}  // namespace archiver

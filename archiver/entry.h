#pragma once
// The stream of entries that every format reader produces and the one writer consumes.
// A reader knows its format; the writer alone decides what reaches the disk (names, the
// read-only filter, collisions, permissions, links).

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

#include "common/text_encoding.h"

namespace archiver {

enum class EntryKind { File, Directory, SymbolicLink, HardLink, Special /* device, fifo, socket */ };

// Which system made the entry: decides how attributes are read (-er) and whether modes are kept.
enum class HostSystem { Unknown, Windows, Unix, Iso9660 };

struct Entry {
    std::string rawName;  // the name as stored: bytes, "/" or "\" separated, maybe not UTF-8
    // How rawName is to be read: Utf8, as UTF-8 when it is valid UTF-8 and as GB18030 otherwise; or
    // in the code page the reader found for all the archive's 8-bit names (name_encoding_choice.h):
    // a short GBK name can be valid UTF-8 by chance ("目录" is C4 BF C2 BC, which reads as "Ŀ¼"),
    // and Big5, Shift_JIS and CP949 names must not be read as GBK.
    common::NameEncoding nameEncoding = common::NameEncoding::Utf8;
    EntryKind kind = EntryKind::File;
    HostSystem host = HostSystem::Unknown;
    std::uint32_t windowsAttributes = 0;  // DOS attribute bits, when host == Windows (0x01 read-only)
    mode_t unixMode = 0;                  // permission bits, when host == Unix or Iso9660 (Rock Ridge)
    bool hasUnixMode = false;
    bool hasModificationTime = false;
    timespec modificationTime{};
    std::string linkTarget;  // SymbolicLink: target as stored; HardLink: the earlier entry's rawName
    bool encrypted = false;  // data cannot be read without a password
    std::int64_t size = -1;  // uncompressed size, -1 when unknown
};

// How an entry's data ended.
enum class DataOutcome {
    Complete,        // every byte delivered and verified
    ChecksumError,   // delivered, but the archive's checksum disagrees: the file is discarded
    Unreadable,      // the data could not be decoded (corrupt or unsupported method)
    PasswordNeeded,  // encrypted
    Interrupted,     // the reader stopped (fatal error further on, or a signal)
};

// Receives one file entry's data.
class EntryData {
public:
    virtual ~EntryData() = default;
    // Appends bytes; false when they could not be written (disk full): the reader stops the entry.
    virtual bool write(const void* bytes, std::size_t length) = 0;
    // For data stored as it is in the archive file: length bytes at offset of the open archive
    // descriptor (open for the whole run) are the rest of the entry's data, followed only by
    // finish. They may be copied on another thread after this returns; an error in copying shows
    // as a write error. False when they cannot be taken (a write failed before).
    virtual bool copyLater(int archiveFd, off_t offset, std::uint64_t length) = 0;
    // Ends the entry. Only a Complete entry is moved into the destination.
    virtual void finish(DataOutcome outcome) = 0;
};

// Receives one file entry's data on a thread of its own (zip_decoding_pool.h): the reading thread
// asked for it in archive order, a worker writes and closes it, and the reading thread takes the
// outcome back, in archive order again. One worker at a time; destroyed on the reading thread.
class WorkerData {
public:
    virtual ~WorkerData() = default;
    // On the worker: appends bytes; false when they could not be written (the worker stops).
    virtual bool write(const void* bytes, std::size_t length) = 0;
    // On a worker: writes bytes at offset of the file, for data that comes in pieces out of order
    // (seven_zip_block_pool.h); false as write. The pieces of one file may come from several
    // workers, one at a time.
    virtual bool writeAt(std::uint64_t offset, const void* bytes, std::size_t length) = 0;
    // On the reading thread, before any write: closes the file's descriptor until the first
    // writeAt opens the file again by its name, so that a file handed over long before its bytes
    // come holds none meanwhile. False when it keeps it.
    virtual bool releaseDescriptor() { return false; }
    // On the worker: ends the data. A Complete file is finished and closed there.
    virtual void close(DataOutcome outcome) = 0;
    // On the reading thread, after close: the file counts as extracted, or is removed and reported.
    // keep false removes it whatever its outcome, without a word (an earlier entry ended the read).
    virtual void settle(bool keep) = 0;
};

// Implemented by the writer.
class EntrySink {
public:
    virtual ~EntrySink() = default;
    // Called once per entry in archive order. For a File entry whose data the writer wants, returns
    // the receiver of its data; nullptr means "skip the data" (filtered out, or not a file).
    virtual std::unique_ptr<EntryData> begin(const Entry& entry) = 0;
    // Whether begin would take the entry's data. Readers ask it of encrypted files before handing
    // anything out, to find out whether a password is needed (and whether the one given opens them)
    // before a single plain file is written.
    virtual bool wantsData(const Entry& entry) const { return entry.kind == EntryKind::File; }
    // A problem the reader met that concerns no single entry's data (one stderr line, a warning).
    virtual void warn(const std::string& message) = 0;
    // Whether files' data may be written on other threads (beginForWorker).
    virtual bool takesDataFromWorkers() const { return false; }
    // As begin, for a File entry whose data a worker thread decodes and writes.
    virtual std::unique_ptr<WorkerData> beginForWorker(const Entry& /*entry*/) { return nullptr; }
};

// How a whole read ended; the front end turns it into the exit code.
enum class ReadOutcome {
    Ok,
    Fatal,              // unreadable or damaged archive, or corrupt after some entries: exit 2
    Unsupported,        // a format, method or feature the reader does not know: exit 2
    EncryptedSevenZip,  // an encrypted 7z, which no password opens here: exit 2
    MissingVolume,      // a later volume of the set is missing: exit 2
    ChecksumError,      // exit 3
    CannotOpen,         // exit 6
    OutOfMemory,        // exit 8
    PasswordNeeded,     // exit 11 (plain entries may still have been extracted)
    NotFirstVolume,     // a later volume of a set was given: exit 10
    Interrupted,        // exit 255
};

class ArchiveReader {
public:
    virtual ~ArchiveReader() = default;
    // Reads every entry and hands it to sink. message receives a human-readable reason on failure
    // (for NotFirstVolume: it names the first volume).
    virtual ReadOutcome extractAll(EntrySink& sink, std::string& message) = 0;
};

}  // namespace archiver

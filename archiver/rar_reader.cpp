#include "archiver/rar_reader.h"

// unrar's public header uses Windows' types (HANDLE, LPARAM, CALLBACK ...): windows.h declares them
// on Windows; elsewhere the header declares them itself on request.
#ifdef _WIN32
#include <windows.h>
#elif !defined(_UNIX)
#define _UNIX
#endif
#include <unrar/dll.hpp>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "archiver/file_system.h"
#include "archiver/interruption.h"
#include "archiver/problem_log.h"
#include "archiver/rar4_links.h"
#include "archiver/rar4_names.h"
#include "archiver/rar_names.h"
#include "common/rar_format.h"
#include "common/unique_fd.h"

namespace archiver {

namespace {

// Redirection kinds of RAR 5 headers (RARHeaderDataEx::RedirType); unrar's dll.hpp has no names.
enum RedirectionType : unsigned {
    noRedirection = 0,
    unixSymlink = 1,
    windowsSymlink = 2,
    junction = 3,
    hardLink = 4,
    fileCopy = 5,
};

// RAR host systems (RARHeaderDataEx::HostOS). The library reports 2 or 3, older hosts are mapped.
enum HostOs : unsigned { hostMsDos = 0, hostOs2 = 1, hostWin32 = 2, hostUnix = 3, hostMacOs = 4, hostBeOs = 5 };

constexpr std::size_t nameCapacity = 1024;                  // characters in RARHeaderDataEx's name fields
constexpr std::size_t volumeNameCapacity = 2048;            // characters unrar passes when asking for a volume
constexpr std::int64_t unknownSize = 0x7fffffff7fffffffLL;  // unrar's "size not known" value

// Where the data that unrar decodes goes while one entry is processed.
struct Delivery {
    EntryData* entry = nullptr;   // a file's data goes to the writer
    std::uint64_t delivered = 0;  // bytes unrar handed out for the entry
    bool writeFailed = false;
};

// State shared with unrar's callback. unrar calls back on the reading thread, inside its calls.
struct Session {
    Delivery delivery;
    std::wstring password;      // what unrar gets when it asks; empty: none was given
    std::string missingVolume;  // the volume unrar asked for and could not find
    bool interrupted = false;   // a signal arrived while unrar was decoding
};

int CALLBACK onUnrarEvent(UINT message, LPARAM userData, LPARAM p1, LPARAM p2)
{
    auto* session = reinterpret_cast<Session*>(userData);
    switch (message) {
    case UCM_PROCESSDATA: {
        if (interruptionRequested()) {
            session->interrupted = true;
            return -1;  // unrar abandons the entry and returns
        }
        Delivery& d = session->delivery;
        const auto* bytes = reinterpret_cast<const unsigned char*>(p1);
        const auto length = static_cast<std::size_t>(p2);
        d.delivered += length;
        if (d.entry != nullptr && !d.writeFailed) {
            // After a failed write the rest of the entry is still decoded (and dropped):
            // a solid stream must be followed to the next entry.
            if (!d.entry->write(bytes, length))
                d.writeFailed = true;
        }
        return 1;
    }
    case UCM_CHANGEVOLUMEW:
        if (p2 == RAR_VOL_ASK) {
            // The next volume is missing: nobody can supply it, stop.
            if (session->missingVolume.empty()) {
                session->missingVolume = rarNameToBytes(reinterpret_cast<const wchar_t*>(p1), volumeNameCapacity);
            }
            return -1;
        }
        return 1;  // RAR_VOL_NOTIFY: the next volume was found and opened
    case UCM_CHANGEVOLUME:
        if (p2 == RAR_VOL_ASK) {
            if (session->missingVolume.empty())
                session->missingVolume = reinterpret_cast<const char*>(p1);
            return -1;
        }
        return 1;
    case UCM_NEEDPASSWORDW: {
        auto* buffer = reinterpret_cast<wchar_t*>(p1);
        const auto capacity = static_cast<std::size_t>(p2);
        if (session->password.empty() || session->password.size() >= capacity)
            return -1;  // nobody can give one
        std::wmemcpy(buffer, session->password.c_str(), session->password.size() + 1);
        return 1;
    }
    case UCM_NEEDPASSWORD:
        return -1;  // unrar asks in wide characters first
    default:
        return 0;
    }
}

// Why the archive could not be opened, as far as the file system tells.
std::string whyNotOpened(const std::string& path)
{
    const common::UniqueFd fd(openArchiveFile(path));
    if (!fd)
        return std::strerror(errno);
    return "unrar cannot open it";
}

timespec fromWindowsFileTime(std::uint64_t ticks)
{
    // 100 ns ticks since 1601-01-01 UTC.
    constexpr std::int64_t ticksPerSecond = 10000000;
    constexpr std::int64_t secondsFrom1601To1970 = 11644473600LL;
    timespec t{};
    t.tv_sec = static_cast<time_t>(static_cast<std::int64_t>(ticks / ticksPerSecond) - secondsFrom1601To1970);
    t.tv_nsec = static_cast<long>((ticks % ticksPerSecond) * 100);
    return t;
}

std::optional<timespec> fromDosTime(unsigned dos)
{
    if (dos == 0)
        return std::nullopt;
    tm local{};
    local.tm_sec = static_cast<int>((dos & 0x1f) * 2);
    local.tm_min = static_cast<int>((dos >> 5) & 0x3f);
    local.tm_hour = static_cast<int>((dos >> 11) & 0x1f);
    local.tm_mday = static_cast<int>((dos >> 16) & 0x1f);
    local.tm_mon = static_cast<int>(((dos >> 21) & 0x0f)) - 1;
    local.tm_year = static_cast<int>(((dos >> 25) & 0x7f)) + 80;
    local.tm_isdst = -1;  // DOS times are local times
    const time_t seconds = mktime(&local);
    if (seconds == static_cast<time_t>(-1))
        return std::nullopt;
    timespec t{};
    t.tv_sec = seconds;
    return t;
}

// UTF-8 to the wide characters unrar takes; empty when the text is not UTF-8.
std::wstring widened(const std::string& text)
{
    return utf8ToWide(text).value_or(std::wstring());
}

// The file type bits of a Unix mode as RAR stores them, whatever system reads the archive.
EntryKind kindFromUnixMode(std::uint32_t mode)
{
    constexpr std::uint32_t typeBits = 0170000;
    switch (mode & typeBits) {
    case 0040000:  // folder
        return EntryKind::Directory;
    case 0120000:  // symbolic link
        return EntryKind::SymbolicLink;
    case 0020000:  // character device
    case 0060000:  // block device
    case 0010000:  // fifo
    case 0140000:  // socket
        return EntryKind::Special;
    default:
        return EntryKind::File;
    }
}

class RarReader final : public ArchiveReader {
public:
    RarReader(std::string path, const std::optional<std::string>& password) : path_(std::move(path))
    {
        if (password)
            session_.password = widened(*password);
    }
    ReadOutcome extractAll(EntrySink& sink, std::string& message) override;

private:
    // What became of one RARProcessFile call, as far as the whole read is concerned.
    enum class Step { Ok, ChecksumError, PasswordNeeded, Unsupported, Stop };

    // What the entries so far leave for the whole read.
    struct Tally {
        int checksumErrors = 0;
        bool passwordNeeded = false;
        bool unsupported = false;
        bool damaged = false;  // a file came out shorter than its header said
    };

    // Each hands one entry to the sink; false when the read cannot go on.
    bool passEntry(const Entry& entry, EntrySink& sink);
    bool passRar4Link(const RARHeaderDataEx& header, Entry& entry, EntrySink& sink);
    // Moves past an entry whose data nobody wants. Only a fatal problem counts.
    bool skip();
    // Whether the encrypted files can be opened, found out before a plain file is written: an
    // outcome that ends the read (a password is needed, or the one given is wrong), or nothing.
    std::optional<ReadOutcome> checkPasswordFirst(const EntrySink& sink, std::string& message);
    // unrar's handle on the archive in the given mode; nullptr when it cannot be opened.
    HANDLE openHandle(unsigned mode);
    ReadOutcome finalOutcome(std::string& message) const;

    ReadOutcome openFailure(unsigned code, std::string& message) const;
    Entry entryFromHeader(const RARHeaderDataEx& header) const;
    Step process(int operation, Delivery delivery, DataOutcome& outcome);
    ReadOutcome stopOutcome(int code, std::string& message) const;

    std::string path_;
    Session session_;
    HANDLE archive_ = nullptr;
    unsigned openResult_ = 0;  // RAROpenArchiveEx's result and the archive's flags, from openHandle
    unsigned openFlags_ = 0;
    bool solid_ = false;
    // RAR 4's 8-bit names, when they are in a code page: the library's form → the stored one, and
    // that code page (rar4_names.h).
    Rar4EightBitNames eightBitNames_;
    Rar4LinkTargets rar4LinkTargets_;  // each volume's link headers, found by one walk
    int lastCode_ = 0;                 // unrar's result of the last RARProcessFile
    std::uint64_t lastDelivered_ = 0;  // bytes of data it delivered
    Tally tally_;
};

ReadOutcome RarReader::openFailure(unsigned code, std::string& message) const
{
    switch (code) {
    case ERAR_EOPEN:
        message = whyNotOpened(path_);
        return ReadOutcome::CannotOpen;
    case ERAR_NO_MEMORY:
        message.clear();
        return ReadOutcome::OutOfMemory;
    case ERAR_MISSING_PASSWORD:
    case ERAR_BAD_PASSWORD:
        message = "the file names are encrypted too";
        return ReadOutcome::PasswordNeeded;
    case ERAR_UNKNOWN_FORMAT:
        message = "a RAR format this reader does not know";
        return ReadOutcome::Unsupported;
    case ERAR_BAD_ARCHIVE:
        message = "not a RAR archive, or its main header is damaged";
        return ReadOutcome::Fatal;
    default:
        message = "unrar error " + std::to_string(code);
        return ReadOutcome::Fatal;
    }
}

Entry RarReader::entryFromHeader(const RARHeaderDataEx& h) const
{
    Entry entry;
    entry.rawName = rarNameToBytes(h.FileNameW, nameCapacity);
    if (entry.rawName.empty())
        entry.rawName.assign(h.FileName, strnlen(h.FileName, sizeof h.FileName));
    // unrar hands an 8-bit name out as the bytes stored (decoded as UTF-8 where they are UTF-8).
    // Its separators, though, are the library's guess: a character whose second byte is 0x5C comes
    // out cut in two, so the stored name replaces it.
    if (const auto stored = eightBitNames_.names.find(withForwardSlashes(entry.rawName));
        stored != eightBitNames_.names.end()) {
        entry.nameEncoding = eightBitNames_.encoding;
        entry.rawName = stored->second;
    }

    switch (h.HostOS) {
    case hostMsDos:
    case hostOs2:
    case hostWin32:
    case hostMacOs:  // unrar treats every non-Unix host's attributes as DOS attributes
        entry.host = HostSystem::Windows;
        entry.windowsAttributes = h.FileAttr;
        break;
    case hostUnix:
    case hostBeOs:
        entry.host = HostSystem::Unix;
        entry.unixMode = static_cast<mode_t>(h.FileAttr & 07777);
        entry.hasUnixMode = true;
        break;
    default:
        break;
    }

    if ((h.Flags & RHDF_DIRECTORY) != 0) {
        entry.kind = EntryKind::Directory;
    } else if (entry.host == HostSystem::Unix) {
        entry.kind = kindFromUnixMode(h.FileAttr);
    } else if (entry.host == HostSystem::Windows && (h.FileAttr & 0x10) != 0) {
        entry.kind = EntryKind::Directory;
    }

    switch (h.RedirType) {
    case unixSymlink:
        entry.kind = EntryKind::SymbolicLink;
        entry.linkTarget = rarNameToBytes(h.RedirName, h.RedirNameSize);  // empty for RAR 4: in the data
        break;
    case windowsSymlink:
    case junction:
        entry.kind = EntryKind::SymbolicLink;
        entry.linkTarget = windowsLinkTargetToUnix(rarNameToBytes(h.RedirName, h.RedirNameSize));
        break;
    case hardLink:
    case fileCopy:  // a copy of an earlier file: the data is not stored again
        entry.kind = EntryKind::HardLink;
        entry.linkTarget = rarNameToBytes(h.RedirName, h.RedirNameSize);
        break;
    default:
        break;
    }

    entry.encrypted = (h.Flags & RHDF_ENCRYPTED) != 0;
    const std::int64_t size = static_cast<std::int64_t>((static_cast<std::uint64_t>(h.UnpSizeHigh) << 32) | h.UnpSize);
    entry.size = size == unknownSize || size < 0 ? -1 : size;

    const std::uint64_t ticks = (static_cast<std::uint64_t>(h.MtimeHigh) << 32) | h.MtimeLow;
    if (ticks != 0) {
        entry.modificationTime = fromWindowsFileTime(ticks);
        entry.hasModificationTime = true;
    } else if (auto dos = fromDosTime(h.FileTime)) {
        entry.modificationTime = *dos;
        entry.hasModificationTime = true;
    }
    return entry;
}

RarReader::Step RarReader::process(int operation, Delivery delivery, DataOutcome& outcome)
{
    session_.delivery = delivery;
    lastCode_ = RARProcessFile(archive_, operation, nullptr, nullptr);
    const bool writeFailed = session_.delivery.writeFailed;
    lastDelivered_ = session_.delivery.delivered;
    session_.delivery = Delivery{};
    if (session_.interrupted) {
        outcome = DataOutcome::Interrupted;
        return Step::Stop;
    }
    switch (lastCode_) {
    case ERAR_SUCCESS:
        // A file whose bytes did not all reach the disk is not complete.
        outcome = writeFailed ? DataOutcome::Interrupted : DataOutcome::Complete;
        return Step::Ok;
    case ERAR_BAD_DATA:
        outcome = DataOutcome::ChecksumError;
        return Step::ChecksumError;
    case ERAR_MISSING_PASSWORD:
    case ERAR_BAD_PASSWORD:
        outcome = DataOutcome::PasswordNeeded;
        return Step::PasswordNeeded;
    case ERAR_UNKNOWN_FORMAT:
        // Unknown method or a dictionary this library cannot handle; the next entry is still
        // found from the headers.
        outcome = DataOutcome::Unreadable;
        return Step::Unsupported;
    default:
        // A missing volume, a read error, memory: the position in the archive is lost.
        outcome = DataOutcome::Interrupted;
        return Step::Stop;
    }
}

bool RarReader::skip()
{
    // A solid archive is decoded even to skip an entry; testing instead of skipping makes unrar
    // call back with the data, so a signal is noticed during a long skip too.
    DataOutcome ignored = DataOutcome::Complete;
    return process(solid_ ? RAR_TEST : RAR_SKIP, Delivery{}, ignored) != Step::Stop;
}

ReadOutcome RarReader::stopOutcome(int code, std::string& message) const
{
    if (session_.interrupted || interruptionRequested()) {
        message.clear();
        return ReadOutcome::Interrupted;
    }
    if (!session_.missingVolume.empty()) {
        message = "the next volume is missing: " + session_.missingVolume;
        return ReadOutcome::MissingVolume;
    }
    switch (code) {
    case ERAR_NO_MEMORY:
        message.clear();
        return ReadOutcome::OutOfMemory;
    case ERAR_EOPEN:
        message = "the next volume cannot be opened";
        return ReadOutcome::MissingVolume;
    case ERAR_BAD_DATA:
        // unrar reads on past a header whose checksum fails and reports it at the end, as
        // the rar tools do (exit code 3).
        message = "the archive's headers are damaged";
        return ReadOutcome::ChecksumError;
    case ERAR_MISSING_PASSWORD:
    case ERAR_BAD_PASSWORD:
        message = "the file names are encrypted too";
        return ReadOutcome::PasswordNeeded;
    default:
        message = "unrar error " + std::to_string(code);
        return ReadOutcome::Fatal;
    }
}

HANDLE RarReader::openHandle(unsigned mode)
{
    std::vector<char> arcName(path_.begin(), path_.end());
    arcName.push_back('\0');
    RAROpenArchiveDataEx open{};
    open.ArcName = arcName.data();
    // Where the system's own names are wide, unrar opens the archive (and finds its later
    // volumes) by the wide name, which holds every character.
    std::optional<std::wstring> wideName = widePathForLibraries(path_);
    if (wideName)
        open.ArcNameW = wideName->data();
    open.OpenMode = mode;
    open.Callback = onUnrarEvent;  // set before opening: encrypted headers ask for a password here
    open.UserData = reinterpret_cast<LPARAM>(&session_);
    HANDLE handle = RAROpenArchiveEx(&open);
    openResult_ = open.OpenResult;
    openFlags_ = open.Flags;
    return handle;
}

std::optional<ReadOutcome> RarReader::checkPasswordFirst(const EntrySink& sink, std::string& message)
{
    struct Handle {
        HANDLE value;
        ~Handle()
        {
            if (value != nullptr)
                RARCloseArchive(value);
        }
    };
    // The headers alone first: listing reads no data, even of a solid archive.
    std::optional<std::size_t> firstEncrypted;
    std::string firstEncryptedName;
    bool plainDataBefore = false;
    {
        const Handle list{openHandle(RAR_OM_LIST)};
        if (list.value == nullptr)
            return std::nullopt;  // the extraction says why
        auto header = std::make_unique<RARHeaderDataEx>();
        for (std::size_t index = 0;; ++index) {
            std::memset(header.get(), 0, sizeof *header);
            if (RARReadHeaderEx(list.value, header.get()) != ERAR_SUCCESS)
                break;
            const Entry entry = entryFromHeader(*header);
            if (sink.wantsData(entry)) {
                if (entry.encrypted) {
                    firstEncrypted = index;
                    firstEncryptedName = entry.rawName;
                    break;
                }
                if (entry.size != 0)
                    plainDataBefore = true;
            }
            if (RARProcessFile(list.value, RAR_SKIP, nullptr, nullptr) != ERAR_SUCCESS)
                break;
        }
    }
    if (!firstEncrypted)
        return std::nullopt;
    if (session_.password.empty()) {
        message = shownName(firstEncryptedName) + " is encrypted";
        return ReadOutcome::PasswordNeeded;
    }
    // With nothing plain to write before it, the extraction finds out as soon as this check would.
    if (!plainDataBefore)
        return std::nullopt;
    // Decoded up to and through the first encrypted file, its data dropped: a solid archive's
    // earlier files must be decoded to reach it.
    const Handle test{openHandle(RAR_OM_EXTRACT)};
    if (test.value == nullptr)
        return std::nullopt;
    auto header = std::make_unique<RARHeaderDataEx>();
    for (std::size_t index = 0; index <= *firstEncrypted; ++index) {
        std::memset(header.get(), 0, sizeof *header);
        if (RARReadHeaderEx(test.value, header.get()) != ERAR_SUCCESS)
            return std::nullopt;
        session_.delivery = Delivery{};
        const int code =
            RARProcessFile(test.value, index == *firstEncrypted || solid_ ? RAR_TEST : RAR_SKIP, nullptr, nullptr);
        if (session_.interrupted)
            return std::nullopt;  // the extraction stops at once too
        if (index < *firstEncrypted)
            continue;
        if (code == ERAR_BAD_PASSWORD || code == ERAR_MISSING_PASSWORD || code == ERAR_BAD_DATA) {
            // As when it is extracted: with a password given, data that does not come out right
            // is the password's fault (RAR 4 has no other check).
            message = "the password does not open " + shownName(firstEncryptedName);
            return ReadOutcome::PasswordNeeded;
        }
    }
    return std::nullopt;
}

ReadOutcome RarReader::extractAll(EntrySink& sink, std::string& message)
{
    archive_ = openHandle(RAR_OM_EXTRACT);
    if (archive_ == nullptr)
        return openFailure(openResult_, message);
    struct Closer {
        HANDLE& handle;
        ~Closer()
        {
            RARCloseArchive(handle);
            handle = nullptr;
        }
    } closer{archive_};

    if ((openFlags_ & ROADF_VOLUME) != 0 && (openFlags_ & ROADF_FIRSTVOLUME) == 0) {
        const auto first = common::rar::firstVolumeName(path_);
        message = "not the first volume of its set; extract " +
                  (first ? *first : std::string("the set's first volume")) + " instead";
        return ReadOutcome::NotFirstVolume;
    }
    solid_ = (openFlags_ & ROADF_SOLID) != 0;
    eightBitNames_ = rar4EightBitNames(path_);
    if (const std::optional<ReadOutcome> verdict = checkPasswordFirst(sink, message))
        return *verdict;

    // The header is large (wide name buffers); one per read, cleared for every entry.
    auto header = std::make_unique<RARHeaderDataEx>();
    std::vector<wchar_t> redirName(nameCapacity * 4);
    for (;;) {
        if (interruptionRequested())
            return stopOutcome(ERAR_SUCCESS, message);
        std::memset(header.get(), 0, sizeof *header);
        std::fill(redirName.begin(), redirName.end(), L'\0');
        header->RedirName = redirName.data();
        header->RedirNameSize = static_cast<unsigned>(redirName.size());

        const int code = RARReadHeaderEx(archive_, header.get());
        if (code == ERAR_END_ARCHIVE)
            break;
        if (code != ERAR_SUCCESS)
            return stopOutcome(code, message);

        Entry entry = entryFromHeader(*header);
        const bool carriedOn = entry.kind == EntryKind::SymbolicLink && entry.linkTarget.empty()
                                   ? passRar4Link(*header, entry, sink)
                                   : passEntry(entry, sink);
        if (!carriedOn)
            return stopOutcome(lastCode_, message);
    }
    return finalOutcome(message);
}

bool RarReader::passRar4Link(const RARHeaderDataEx& header, Entry& entry, EntrySink& sink)
{
    // RAR 1.5-4 keep a Unix link's target as the entry's stored data.
    std::optional<std::string> target;
    if (entry.encrypted) {
        tally_.passwordNeeded = true;
    } else {
        const std::string volume = rarNameToBytes(header.ArcNameW, nameCapacity);
        const std::uint64_t packed = (static_cast<std::uint64_t>(header.PackSizeHigh) << 32) | header.PackSize;
        target = rar4LinkTargets_.targetOf(volume.empty() ? path_ : volume, header.FileCRC, packed);
    }
    if (!skip())
        return false;
    if (!target) {
        sink.warn(entry.rawName + (entry.encrypted ? ": an encrypted symbolic link, a password is needed; skipped"
                                                   : ": the symbolic link's target cannot be read; skipped"));
        return true;
    }
    entry.linkTarget = std::move(*target);
    if (auto unexpected = sink.begin(entry))
        unexpected->finish(DataOutcome::Complete);
    return true;
}

bool RarReader::passEntry(const Entry& entry, EntrySink& sink)
{
    std::unique_ptr<EntryData> data = sink.begin(entry);
    if (data == nullptr || entry.kind != EntryKind::File) {
        if (data != nullptr)
            data->finish(DataOutcome::Complete);
        return skip();
    }
    if (entry.encrypted && session_.password.empty()) {
        // unrar would only ask for the password that nobody can give.
        data->finish(DataOutcome::PasswordNeeded);
        tally_.passwordNeeded = true;
        return skip();
    }

    Delivery toWriter;
    toWriter.entry = data.get();
    DataOutcome outcome = DataOutcome::Complete;
    const Step step = process(RAR_TEST, toWriter, outcome);
    if (outcome == DataOutcome::Complete && entry.size >= 0 &&
        lastDelivered_ != static_cast<std::uint64_t>(entry.size)) {
        // unrar passes a file whose header was cut short as tested, with less data than the
        // header announced; only the whole file is complete.
        outcome = DataOutcome::Unreadable;
        tally_.damaged = true;
    }
    data->finish(outcome);
    switch (step) {
    case Step::Ok:
        break;
    case Step::ChecksumError:
        ++tally_.checksumErrors;
        break;
    case Step::PasswordNeeded:
        tally_.passwordNeeded = true;
        break;
    case Step::Unsupported:
        tally_.unsupported = true;
        break;
    case Step::Stop:
        return false;
    }
    return true;
}

ReadOutcome RarReader::finalOutcome(std::string& message) const
{
    if (tally_.unsupported) {
        message = "some files use a compression method this reader does not know";
        return ReadOutcome::Unsupported;
    }
    if (tally_.damaged) {
        message = "some files are cut short";
        return ReadOutcome::Fatal;
    }
    if (tally_.checksumErrors > 0) {
        message = std::to_string(tally_.checksumErrors) + (tally_.checksumErrors == 1 ? " file is" : " files are") +
                  " damaged";
        return ReadOutcome::ChecksumError;
    }
    if (tally_.passwordNeeded) {
        message.clear();  // each encrypted file was reported as it came
        return ReadOutcome::PasswordNeeded;
    }
    return ReadOutcome::Ok;
}

}  // namespace

std::unique_ptr<ArchiveReader> makeRarReader(const std::string& archivePath, const std::optional<std::string>& password)
{
    return std::make_unique<RarReader>(archivePath, password);
}

}  // namespace archiver

#include "archiver/udf_reader.h"

#include <udfread/blockinput.h>
#include <udfread/udfread.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_set>
#include <vector>

#include "archiver/file_system.h"
#include "archiver/interruption.h"
#include "archiver/library_messages.h"
#include "archiver/problem_log.h"
#include "common/byte_order.h"
#include "common/unique_fd.h"

namespace archiver {

namespace {

constexpr std::uint64_t blockSize = UDF_BLOCK_SIZE;
constexpr std::uint64_t firstDescriptorBlock = 16;  // blocks 0 to 15 are the system area
constexpr unsigned mostRecognitionDescriptors = 64;

// Reads that libudfread may make beyond the image's size times the data allowance: the volume
// structures, the file entries and the folders. Images that make it read the same records again
// and again (every entry naming one file entry, folders a gigabyte long) stop there.
constexpr std::uint64_t metadataReadAllowance = std::uint64_t{256} << 20;

// Descriptor tags (the first two bytes of every descriptor block).
constexpr std::uint16_t fileSetTag = 256;
constexpr std::uint16_t fileEntryTag = 261;
constexpr std::uint16_t extendedFileEntryTag = 266;

// Where a file entry keeps its type (in the ICB tag) and its modification time.
constexpr std::size_t fileTypeAt = 16 + 11;
constexpr std::size_t fileEntryModifiedAt = 84;
constexpr std::size_t extendedFileEntryModifiedAt = 92;

// File types other than folders and plain data (real-time files of DVD video are plain data).
constexpr unsigned char blockDeviceType = 6;
constexpr unsigned char characterDeviceType = 7;
constexpr unsigned char fifoType = 9;
constexpr unsigned char socketType = 10;
constexpr unsigned char symbolicLinkType = 12;

// The volume recognition sequence: 2048-byte descriptors from block 16 on, each a type byte, a
// five-letter identifier and a version.
bool recognitionIdentifier(const unsigned char* descriptor, const char* identifier)
{
    return std::memcmp(descriptor + 1, identifier, 5) == 0;
}

std::string errnoText(int error)
{
    return std::strerror(error);
}

// The block device libudfread reads: the image's descriptor, read with pread. It also keeps the
// first block of the records libudfread fetches while an entry is opened (its file entry), since
// libudfread tells neither an entry's times nor where its file entry lies.
struct ImageInput {
    udfread_block_input functions{};  // first: libudfread hands this address back
    int fd = -1;
    std::uint64_t imageSize = 0;
    std::uint64_t readAllowance = 0;  // bytes libudfread may still read
    int readError = 0;                // errno of a failed read
    bool pastEnd = false;             // a read asked for blocks beyond the end of the image
    bool allowanceSpent = false;

    // What the reads of one call into libudfread showed.
    enum class Watch { Off, FirstRecord, RootFolder };
    Watch watch = Watch::Off;
    bool fileSetSeen = false;
    bool captured = false;
    std::uint32_t capturedBlock = 0;
    unsigned char record[blockSize] = {};

    void startWatching(Watch what)
    {
        watch = what;
        fileSetSeen = false;
        captured = false;
    }

    void see(std::uint32_t lba, const unsigned char* block)
    {
        if (watch == Watch::Off || captured)
            return;
        const std::uint16_t tag = common::littleEndian16(block);
        if (watch == Watch::RootFolder) {
            // The root folder's file entry is the first one read after the file set descriptor.
            if (tag == fileSetTag) {
                fileSetSeen = true;
                return;
            }
            if (!fileSetSeen || (tag != fileEntryTag && tag != extendedFileEntryTag))
                return;
        }
        captured = true;
        capturedBlock = lba;
        std::memcpy(record, block, blockSize);
    }

    int read(std::uint32_t lba, unsigned char* buffer, std::uint32_t count)
    {
        const std::uint64_t offset = std::uint64_t{lba} * blockSize;
        const std::uint64_t wanted = std::uint64_t{count} * blockSize;
        if (wanted > readAllowance) {
            allowanceSpent = true;
            return -1;
        }
        readAllowance -= wanted;
        std::uint64_t done = 0;
        while (done < wanted) {
            const std::int64_t got = common::readAt(fd, offset + done, buffer + done, wanted - done);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                readError = errno;
                break;
            }
            if (got == 0) {
                pastEnd = true;
                break;
            }
            done += static_cast<std::uint64_t>(got);
        }
        const std::uint32_t whole = static_cast<std::uint32_t>(done / blockSize);
        if (whole > 0)
            see(lba, buffer);
        if (whole == 0 && readError != 0)
            return -1;
        return static_cast<int>(whole);
    }

    static int readCallback(udfread_block_input* input, std::uint32_t lba, void* buffer, std::uint32_t count, int)
    {
        return reinterpret_cast<ImageInput*>(input)->read(lba, static_cast<unsigned char*>(buffer), count);
    }

    static std::uint32_t sizeCallback(udfread_block_input* input)
    {
        const std::uint64_t blocks = reinterpret_cast<ImageInput*>(input)->imageSize / blockSize;
        return static_cast<std::uint32_t>(std::min<std::uint64_t>(blocks, UINT32_MAX));
    }
};

static_assert(std::is_standard_layout_v<ImageInput>, "libudfread's block input must sit at the start");

template <typename Call>
auto quietly(Call call)
{
    const LibraryMessagesMuted muted;
    return call();
}

struct UdfCloser {
    void operator()(udfread* handle) const
    {
        quietly([handle] {
            udfread_close(handle);
            return 0;
        });
    }
};
struct DirCloser {
    void operator()(UDFDIR* dir) const { udfread_closedir(dir); }
};
struct FileCloser {
    void operator()(UDFFILE* file) const { udfread_file_close(file); }
};
using DirHandle = std::unique_ptr<UDFDIR, DirCloser>;
using FileHandle = std::unique_ptr<UDFFILE, FileCloser>;

// Days from 1970-01-01 to the given date of the proleptic Gregorian calendar.
std::int64_t daysSinceEpoch(std::int64_t year, unsigned month, unsigned day)
{
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;
    const std::int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

// An ECMA-167 timestamp (12 bytes): type and time zone, year, month, day, hour, minute, second,
// centiseconds, hundreds of microseconds, microseconds. Nothing when a field is out of range.
std::optional<timespec> timestampAt(const unsigned char* bytes)
{
    const std::uint16_t typeAndZone = common::littleEndian16(bytes);
    const unsigned type = typeAndZone >> 12;
    int zone = typeAndZone & 0x0FFF;
    if (zone & 0x0800)
        zone -= 0x1000;
    constexpr int unspecifiedZone = -2047;
    if (type == 1 && zone != unspecifiedZone && (zone < -1440 || zone > 1440))
        return std::nullopt;
    const auto year = static_cast<std::int16_t>(common::littleEndian16(bytes + 2));
    const unsigned month = bytes[4], day = bytes[5], hour = bytes[6], minute = bytes[7], second = bytes[8];
    const unsigned centiseconds = bytes[9], hundredsOfMicroseconds = bytes[10], microseconds = bytes[11];
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60 ||
        centiseconds > 99 || hundredsOfMicroseconds > 99 || microseconds > 99)
        return std::nullopt;
    std::int64_t seconds = daysSinceEpoch(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
    // Type 1 is local time at the given offset from UTC (in minutes).
    if (type == 1 && zone != unspecifiedZone)
        seconds -= std::int64_t{zone} * 60;
    timespec time{};
    time.tv_sec = static_cast<time_t>(seconds);
    time.tv_nsec = static_cast<long>((centiseconds * 10000 + hundredsOfMicroseconds * 100 + microseconds) * 1000);
    return time;
}

// What the file entry libudfread just read says: its type and modification time.
struct FileEntryFacts {
    bool known = false;
    std::uint32_t block = 0;  // where it lies in the image (the identity of a folder)
    unsigned char type = 0;
    std::optional<timespec> modified;
};

FileEntryFacts factsOf(const ImageInput& image)
{
    FileEntryFacts facts;
    if (!image.captured)
        return facts;
    const std::uint16_t tag = common::littleEndian16(image.record);
    if (tag != fileEntryTag && tag != extendedFileEntryTag)
        return facts;
    facts.known = true;
    facts.block = image.capturedBlock;
    facts.type = image.record[fileTypeAt];
    facts.modified =
        timestampAt(image.record + (tag == fileEntryTag ? fileEntryModifiedAt : extendedFileEntryModifiedAt));
    return facts;
}

void appendUtf8(std::string& out, std::uint32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// libudfread gives names in modified UTF-8: each UTF-16 unit on its own (characters beyond the
// basic plane as two surrogates) and U+0000 as C0 80. The writer takes one name per path
// component in UTF-8, so surrogate pairs are joined, lone surrogates and U+0000 become U+FFFD, and
// "/" and "\" (legal in a UDF name) become "_" so that one UDF name stays one component.
std::string componentName(const char* modifiedUtf8)
{
    constexpr std::uint32_t replacement = 0xFFFD;
    std::vector<std::uint32_t> units;
    const auto* bytes = reinterpret_cast<const unsigned char*>(modifiedUtf8);
    for (std::size_t i = 0; bytes[i] != 0;) {
        const unsigned char lead = bytes[i];
        auto continuation = [&](std::size_t at) { return bytes[at] != 0 && (bytes[at] & 0xC0) == 0x80; };
        if (lead < 0x80) {
            units.push_back(lead);
            i += 1;
        } else if ((lead & 0xE0) == 0xC0 && continuation(i + 1)) {
            units.push_back(((lead & 0x1Fu) << 6) | (bytes[i + 1] & 0x3Fu));
            i += 2;
        } else if ((lead & 0xF0) == 0xE0 && continuation(i + 1) && continuation(i + 2)) {
            units.push_back(((lead & 0x0Fu) << 12) | ((bytes[i + 1] & 0x3Fu) << 6) | (bytes[i + 2] & 0x3Fu));
            i += 3;
        } else {
            units.push_back(replacement);
            i += 1;
        }
    }
    std::string name;
    for (std::size_t i = 0; i < units.size(); ++i) {
        std::uint32_t code = units[i];
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            code = 0x10000 + ((code - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else if (code == 0 || (code >= 0xD800 && code <= 0xDFFF)) {
            code = replacement;
        } else if (code == '/' || code == '\\') {
            code = '_';
        }
        appendUtf8(name, code);
    }
    return name;
}

class UdfReader final : public ArchiveReader {
public:
    explicit UdfReader(int imageFd) : imageFd_(imageFd) {}

    ReadOutcome extractAll(EntrySink& sink, std::string& message) override
    {
        FileStatus status;
        if (!statOf(imageFd_, status)) {
            message = errnoText(errno);
            return ReadOutcome::CannotOpen;
        }
        image_.fd = imageFd_;
        image_.imageSize = status.size;
        image_.readAllowance = image_.imageSize * (udfDataPerImageByte + 1) + metadataReadAllowance;
        image_.functions.read = &ImageInput::readCallback;
        image_.functions.size = &ImageInput::sizeCallback;
        dataAllowance_ = image_.imageSize * udfDataPerImageByte;

        std::unique_ptr<udfread, UdfCloser> udf(udfread_init());
        if (!udf)
            return ReadOutcome::OutOfMemory;
        image_.startWatching(ImageInput::Watch::RootFolder);
        const int opened = quietly([&] { return udfread_open_input(udf.get(), &image_.functions); });
        image_.watch = ImageInput::Watch::Off;
        if (opened < 0) {
            message = "the UDF file system cannot be read" + readProblem();
            return ReadOutcome::Fatal;
        }
        const FileEntryFacts root = factsOf(image_);
        if (root.known)
            foldersSeen_.insert(root.block);
        DirHandle rootDir(quietly([&] { return udfread_opendir(udf.get(), "/"); }));
        if (!rootDir) {
            message = "the UDF root folder cannot be read" + readProblem();
            return ReadOutcome::Fatal;
        }
        return walk(rootDir.get(), "", 1, sink, message);
    }

private:
    // Why libudfread could not go on, as far as the reads tell.
    std::string readProblem() const
    {
        if (image_.allowanceSpent)
            return ": the image makes the reader read far more than its size (records read over and over)";
        if (image_.readError != 0)
            return ": read error: " + errnoText(image_.readError);
        if (image_.pastEnd)
            return ": its records lie beyond the end of the image (a truncated image?)";
        return ": its records are damaged";
    }

    ReadOutcome walk(UDFDIR* dir, const std::string& prefix, unsigned depth, EntrySink& sink, std::string& message)
    {
        // The names first: libudfread's listing stays valid, but opening entries reads on.
        std::vector<std::pair<std::string, bool>> listing;  // name as libudfread has it, is a folder
        udfread_dirent item{};
        while (udfread_readdir(dir, &item)) {
            if (!item.d_name || std::strcmp(item.d_name, ".") == 0 || std::strcmp(item.d_name, "..") == 0)
                continue;
            listing.emplace_back(item.d_name, item.d_type == UDF_DT_DIR);
        }
        std::unordered_set<std::string> names;
        for (const auto& [stored, isFolder] : listing) {
            if (interruptionRequested())
                return ReadOutcome::Interrupted;
            const std::string path = prefix + componentName(stored.c_str());
            if (!names.insert(stored).second) {
                // libudfread finds entries by name: a second one of the same name would be the first again.
                sink.warn(shownName(path) + ": listed twice in its folder; the second is skipped");
                continue;
            }
            if (++entries_ > mostUdfEntries) {
                message = "more than " + std::to_string(mostUdfEntries) + " entries in the UDF file system";
                return ReadOutcome::Fatal;
            }
            const ReadOutcome outcome = isFolder ? readFolder(dir, stored, path, depth, sink, message)
                                                 : readFile(dir, stored, path, sink, message);
            if (outcome != ReadOutcome::Ok)
                return outcome;
        }
        return ReadOutcome::Ok;
    }

    ReadOutcome readFolder(UDFDIR* parent, const std::string& stored, const std::string& path, unsigned depth,
                           EntrySink& sink, std::string& message)
    {
        if (depth >= deepestUdfFolder) {
            message = shownName(path) + ": folders nested more than " + std::to_string(deepestUdfFolder) + " deep";
            return ReadOutcome::Fatal;
        }
        image_.startWatching(ImageInput::Watch::FirstRecord);
        DirHandle dir(quietly([&] { return udfread_opendir_at(parent, stored.c_str()); }));
        image_.watch = ImageInput::Watch::Off;
        if (!dir) {
            message = shownName(path) + ": the folder cannot be read" + readProblem();
            return ReadOutcome::Fatal;
        }
        const FileEntryFacts facts = factsOf(image_);
        if (!facts.known) {
            message = shownName(path) + ": the folder's file entry cannot be found";
            return ReadOutcome::Fatal;
        }
        if (!foldersSeen_.insert(facts.block).second) {
            message = shownName(path) + ": a folder met twice (a loop, or one folder in two places)";
            return ReadOutcome::Fatal;
        }
        Entry entry;
        entry.rawName = path;
        entry.kind = EntryKind::Directory;
        describeTime(facts, entry);
        sink.begin(entry);
        return walk(dir.get(), path + "/", depth + 1, sink, message);
    }

    ReadOutcome readFile(UDFDIR* parent, const std::string& stored, const std::string& path, EntrySink& sink,
                         std::string& message)
    {
        image_.startWatching(ImageInput::Watch::FirstRecord);
        FileHandle file(quietly([&] { return udfread_file_openat(parent, stored.c_str()); }));
        image_.watch = ImageInput::Watch::Off;
        if (!file) {
            message = shownName(path) + ": the file entry cannot be read" + readProblem();
            return ReadOutcome::Fatal;
        }
        const FileEntryFacts facts = factsOf(image_);
        Entry entry;
        entry.rawName = path;
        describeTime(facts, entry);
        switch (facts.type) {
        case blockDeviceType:
        case characterDeviceType:
        case fifoType:
        case socketType:
        case symbolicLinkType:
            // Links are not followed nor made from a disc; their records are no file's data.
            entry.kind = EntryKind::Special;
            sink.begin(entry);
            return ReadOutcome::Ok;
        default:
            break;
        }
        const std::int64_t size = udfread_file_size(file.get());
        // libudfread reads blocks that no extent records as zeros, up to the declared size: a size
        // the image cannot hold would write without end.
        if (size < 0 || static_cast<std::uint64_t>(size) > image_.imageSize) {
            message = shownName(path) + ": declares " + std::to_string(size) + " bytes, more than the image holds (" +
                      std::to_string(image_.imageSize) + ")";
            return ReadOutcome::Fatal;
        }
        if (static_cast<std::uint64_t>(size) > dataAllowance_) {
            message = "the files declare more than " + std::to_string(udfDataPerImageByte) +
                      " times the image's size of data: the same data is given again and again";
            return ReadOutcome::Fatal;
        }
        dataAllowance_ -= static_cast<std::uint64_t>(size);
        entry.kind = EntryKind::File;
        entry.size = size;
        std::unique_ptr<EntryData> data = sink.begin(entry);
        if (!data)
            return ReadOutcome::Ok;
        return copyData(file.get(), static_cast<std::uint64_t>(size), path, *data, message);
    }

    // Streams the file's data in blocks of at most a mebibyte.
    ReadOutcome copyData(UDFFILE* file, std::uint64_t size, const std::string& path, EntryData& data,
                         std::string& message)
    {
        buffer_.resize(std::size_t{1} << 20);
        std::uint64_t left = size;
        while (left > 0) {
            if (interruptionRequested()) {
                data.finish(DataOutcome::Interrupted);
                return ReadOutcome::Interrupted;
            }
            const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer_.size()));
            const ssize_t got = quietly([&] { return udfread_file_read(file, buffer_.data(), wanted); });
            if (got <= 0) {
                data.finish(DataOutcome::Interrupted);
                message = shownName(path) + ": the data cannot be read after " + std::to_string(size - left) + " of " +
                          std::to_string(size) + " bytes" + readProblem();
                return ReadOutcome::Fatal;
            }
            if (!data.write(buffer_.data(), static_cast<std::size_t>(got))) {
                data.finish(DataOutcome::Interrupted);
                return ReadOutcome::Ok;
            }
            left -= static_cast<std::uint64_t>(got);
        }
        data.finish(DataOutcome::Complete);
        return ReadOutcome::Ok;
    }

    static void describeTime(const FileEntryFacts& facts, Entry& entry)
    {
        if (facts.modified) {
            entry.hasModificationTime = true;
            entry.modificationTime = *facts.modified;
        }
    }

    int imageFd_;
    ImageInput image_;
    std::uint64_t entries_ = 0;
    std::uint64_t dataAllowance_ = 0;
    std::unordered_set<std::uint32_t> foldersSeen_;
    std::vector<unsigned char> buffer_;
};

}  // namespace

bool carriesUdf(int imageFd)
{
    bool beginningSeen = false;
    for (unsigned i = 0; i < mostRecognitionDescriptors; ++i) {
        unsigned char descriptor[7] = {};
        if (common::readAt(imageFd, std::uint64_t{firstDescriptorBlock + i} * blockSize, descriptor,
                           sizeof descriptor) != sizeof descriptor)
            return false;
        if (recognitionIdentifier(descriptor, "BEA01")) {
            beginningSeen = true;
        } else if (recognitionIdentifier(descriptor, "NSR02") || recognitionIdentifier(descriptor, "NSR03")) {
            if (beginningSeen)
                return true;
        } else if (recognitionIdentifier(descriptor, "TEA01")) {
            return false;
        } else if (!recognitionIdentifier(descriptor, "CD001") && !recognitionIdentifier(descriptor, "BOOT2") &&
                   !recognitionIdentifier(descriptor, "CDW02")) {
            return false;  // the end of the sequence
        }
    }
    return false;
}

std::unique_ptr<ArchiveReader> makeUdfReader(int imageFd)
{
    return std::make_unique<UdfReader>(imageFd);
}

namespace {

// Counts what the UDF tree lists, wanting no data.
class CountingSink final : public EntrySink {
public:
    std::unique_ptr<EntryData> begin(const Entry&) override
    {
        ++count;
        return nullptr;
    }
    bool wantsData(const Entry&) const override { return false; }
    void warn(const std::string&) override {}

    std::uint64_t count = 0;
};

}  // namespace

std::optional<std::uint64_t> udfEntryCount(int imageFd)
{
    CountingSink sink;
    std::string message;
    if (UdfReader(imageFd).extractAll(sink, message) != ReadOutcome::Ok)
        return std::nullopt;
    return sink.count;
}

}  // namespace archiver

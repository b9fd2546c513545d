/*
 * Runs programs, mainly the archiver, in child processes and builds archive fixtures for the
 * tests. spawn forks a child, sends its output to files and applies optional size and memory
 * limits. collect then waits for the child with a deadline and gathers its exit status and output
 * into a RunResult; the run… helpers pair these two, while startArchiver leaves the waiting to
 * waitForArchiver. The fixture writers use libarchive for ordinary archives and lay out ZIP and
 * RAR4 bytes by hand with put16 and put32 when a test needs fields that libarchive would not
 * write.
 */
#include "archiver_test_support.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace archiver_test {

std::string archiverPath()
{
    // The archiver's location is fixed when this file is compiled, not looked up at run time.
    return AUTOEXTRACT_ARCHIVER_PATH;
}

namespace {

// AddressSanitizer and ThreadSanitizer map terabytes of shadow memory as a program starts, which no
// memory limit lets them: an archiver built with one (the sanitizer builds build it as the tests)
// runs without one.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool archiverTakesMemoryLimits = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool archiverTakesMemoryLimits = false;
#else
constexpr bool archiverTakesMemoryLimits = true;
#endif
#else
constexpr bool archiverTakesMemoryLimits = true;
#endif

pid_t spawn(const std::string& program, const std::vector<std::string>& arguments, const fs::path& workingFolder,
            const fs::path& outputFile, const fs::path& errorFile, long maximumFileSize = -1,
            const fs::path& inputFile = fs::path(), long maximumMemory = -1)
{
    // The argument strings and the pointer array are built before fork, because the child may only
    // make async-signal-safe calls; argvStrings stays alive so the char pointers stay valid
    // through execv.
    std::vector<std::string> argvStrings{program};
    argvStrings.insert(argvStrings.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& argument : argvStrings)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    // A failed fork returns -1, and every caller turns that into an exception.
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only async-signal-safe calls from here on.
        if (::chdir(workingFolder.c_str()) != 0)
            ::_exit(127);
        // These opens follow the chdir, so a relative output or error path is resolved inside
        // workingFolder. Each failure in the child ends it with 127, and collect reports that as
        // the exit code.
        const int out = ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || err < 0)
            ::_exit(127);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        // With no input file the child keeps the parent's standard input.
        if (!inputFile.empty()) {
            const int in = ::open(inputFile.c_str(), O_RDONLY);
            if (in < 0)
                ::_exit(127);
            ::dup2(in, STDIN_FILENO);
        }
        // The test runner may block signals; the archiver must start with the defaults.
        sigset_t none;
        // Clears the whole mask, so no signal the tests send, such as SIGTERM or SIGINT, stays
        // blocked in the archiver.
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        if (maximumFileSize >= 0) {
            // Past the limit a write fails with EFBIG instead of ending the program.
            ::signal(SIGXFSZ, SIG_IGN);
            // The soft and hard limits are both set, so the archiver cannot raise them again. For
            // example, 100000 lets a 200000-byte file reach only 100000 bytes before its writes
            // fail.
            const rlimit limit{static_cast<rlim_t>(maximumFileSize), static_cast<rlim_t>(maximumFileSize)};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (maximumMemory >= 0) {
            // RLIMIT_DATA caps the heap and data segments. A negative maximumMemory, the default,
            // leaves the limit as inherited.
            const rlimit limit{static_cast<rlim_t>(maximumMemory), static_cast<rlim_t>(maximumMemory)};
            ::setrlimit(RLIMIT_DATA, &limit);
        }
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    return pid;
}

// Polls with WNOHANG every 5 ms instead of blocking, so a hung archiver can be stopped once
// timeoutSeconds have passed.
RunResult collect(pid_t pid, const fs::path& outputFile, const fs::path& errorFile, int timeoutSeconds)
{
    RunResult result;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    for (;;) {
        // A result of 0 means the child is still running, so the loop goes on.
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        if (done < 0)
            throw std::runtime_error("waitpid failed");
        // The child is killed and then reaped before the exception, so no zombie stays behind.
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            throw std::runtime_error("the archiver did not end in time");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Only one of exitCode and signal is filled in; the other keeps the value RunResult starts
    // with.
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
    // An empty outputFile means standard output went to /dev/null, as startProgram arranges, so
    // there is nothing to read.
    if (!outputFile.empty())
        result.standardOutput = readFile(outputFile);
    result.standardError = readFile(errorFile);
    return result;
}

}  // namespace

RunResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                     const fs::path& workingFolder)
{
    // Both capture files live in outputs, which stays in scope until collect has read them.
    TemporaryFolder outputs;
    const fs::path out = outputs / "stdout";
    const fs::path err = outputs / "stderr";
    const pid_t pid = spawn(program, arguments, workingFolder, out, err);
    if (pid < 0)
        throw std::runtime_error("fork failed");
    // Every run… helper waits at most 120 seconds.
    return collect(pid, out, err, 120);
}

RunResult runArchiver(const std::vector<std::string>& arguments, const fs::path& workingFolder)
{
    return runProgram(archiverPath(), arguments, workingFolder);
}

RunResult runArchiverWithInput(const std::vector<std::string>& arguments, const fs::path& workingFolder,
                               const std::string& input)
{
    TemporaryFolder outputs;
    // The input is written to a file first and the child reads it as standard input, so all of it
    // is there before the archiver starts.
    writeFile(outputs / "stdin", input);
    const pid_t pid =
        spawn(archiverPath(), arguments, workingFolder, outputs / "stdout", outputs / "stderr", -1, outputs / "stdin");
    if (pid < 0)
        throw std::runtime_error("fork failed");
    return collect(pid, outputs / "stdout", outputs / "stderr", 120);
}

RunResult runArchiverWithFileSizeLimit(const std::vector<std::string>& arguments, const fs::path& workingFolder,
                                       long maximumFileSize)
{
    TemporaryFolder outputs;
    const fs::path out = outputs / "stdout";
    const fs::path err = outputs / "stderr";
    const pid_t pid = spawn(archiverPath(), arguments, workingFolder, out, err, maximumFileSize);
    if (pid < 0)
        throw std::runtime_error("fork failed");
    return collect(pid, out, err, 120);
}

RunResult runArchiverWithMemoryLimit(const std::vector<std::string>& arguments, const fs::path& workingFolder,
                                     long maximumMemory)
{
    TemporaryFolder outputs;
    const fs::path out = outputs / "stdout";
    const fs::path err = outputs / "stderr";
    // Sanitizer builds get -1 here, so the limit is dropped without notice and the archiver runs
    // unlimited.
    const pid_t pid = spawn(archiverPath(), arguments, workingFolder, out, err, -1, fs::path(),
                            archiverTakesMemoryLimits ? maximumMemory : -1);
    if (pid < 0)
        throw std::runtime_error("fork failed");
    return collect(pid, out, err, 120);
}

pid_t startArchiver(const std::vector<std::string>& arguments, const fs::path& errorFile)
{
    return startProgram(archiverPath(), arguments, errorFile);
}

pid_t startProgram(const std::string& program, const std::vector<std::string>& arguments, const fs::path& errorFile)
{
    // Standard output is discarded and the working folder is the test's current one at the time of
    // the call. The caller must reap the child through waitForArchiver or waitpid.
    return spawn(program, arguments, fs::current_path(), "/dev/null", errorFile);
}

RunResult waitForArchiver(pid_t pid, const fs::path& errorFile, int timeoutSeconds)
{
    return collect(pid, fs::path(), errorFile, timeoutSeconds);
}

// Fields not set here, such as kind, links and modified, keep the defaults ArchiveItem starts
// with.
ArchiveItem file(std::string name, std::string data, mode_t permissions)
{
    ArchiveItem item;
    item.name = std::move(name);
    item.data = std::move(data);
    item.permissions = permissions;
    return item;
}

ArchiveItem folder(std::string name, mode_t permissions)
{
    ArchiveItem item;
    item.name = std::move(name);
    item.kind = Kind::Folder;
    item.permissions = permissions;
    return item;
}

ArchiveItem symbolicLink(std::string name, std::string target)
{
    ArchiveItem item;
    item.name = std::move(name);
    item.kind = Kind::SymbolicLink;
    // The link's own permissions are always 0777, whatever the caller wants.
    item.permissions = 0777;
    item.linkTarget = std::move(target);
    return item;
}

// format names a libarchive writer, such as "zip", "7zip" or "iso9660". options uses libarchive's
// option syntax, for example "zip:compression=store", and an empty string keeps the format's
// defaults. Any libarchive error ends in an exception whose message includes libarchive's text
// where there is one.
void writeArchive(const fs::path& path, const std::string& format, const std::string& options,
                  const std::vector<ArchiveItem>& items)
{
    archive* writer = archive_write_new();
    if (archive_write_set_format_by_name(writer, format.c_str()) != ARCHIVE_OK)
        throw std::runtime_error("unknown format " + format);
    if (!options.empty() && archive_write_set_options(writer, options.c_str()) != ARCHIVE_OK)
        throw std::runtime_error("bad options " + options + ": " + archive_error_string(writer));
    if (archive_write_open_filename(writer, path.c_str()) != ARCHIVE_OK)
        throw std::runtime_error("cannot write " + path.string());
    for (const auto& item : items) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, item.name.c_str());
        archive_entry_set_mtime(entry, item.modified, 0);
        archive_entry_set_uid(entry, ::getuid());
        archive_entry_set_gid(entry, ::getgid());
        switch (item.kind) {
        case Kind::File:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_size(entry, static_cast<la_int64_t>(item.data.size()));
            break;
        case Kind::Folder:
            archive_entry_set_filetype(entry, AE_IFDIR);
            break;
        case Kind::SymbolicLink:
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink(entry, item.linkTarget.c_str());
            break;
        // A hard link is written as a regular entry of size zero whose hardlink field names
        // linkTarget; it carries no data.
        case Kind::HardLink:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_hardlink(entry, item.linkTarget.c_str());
            break;
        case Kind::CharacterDevice:
            archive_entry_set_filetype(entry, AE_IFCHR);
            // Every character device gets the same fixed device number.
            archive_entry_set_rdev(entry, ::makedev(1, 3));
            break;
        }
        archive_entry_set_perm(entry, item.permissions);
        archive_entry_set_nlink(entry, item.links);
        if (archive_write_header(writer, entry) != ARCHIVE_OK)
            throw std::runtime_error(std::string("cannot write a header: ") + archive_error_string(writer));
        // Only regular files with data get a data block; an empty file is a header alone.
        if (item.kind == Kind::File && !item.data.empty())
            archive_write_data(writer, item.data.data(), item.data.size());
        archive_entry_free(entry);
    }
    // Closing is what finishes the archive. Formats such as 7zip and iso9660 write most of their
    // structure here, so its failure is checked as well.
    if (archive_write_close(writer) != ARCHIVE_OK)
        throw std::runtime_error(std::string("cannot finish the archive: ") + archive_error_string(writer));
    archive_write_free(writer);
}

HandZipEntry windowsFile(std::string name, std::string data, std::uint32_t attributes)
{
    // system 0 is placed in the high byte of the central directory's version-made-by field, and
    // the attributes are stored as given.
    return {.name = std::move(name), .data = std::move(data), .system = 0, .externalAttributes = attributes};
}

HandZipEntry windowsFolder(std::string name, std::uint32_t attributes)
{
    return {.name = std::move(name), .data = "", .system = 0, .externalAttributes = attributes};
}

HandZipEntry unixFile(std::string name, std::string data, mode_t mode)
{
    // The Unix mode sits in the upper 16 bits of the external attributes. For example, 0100644 is
    // 0x81A4, so it is stored as 0x81A40000.
    return {.name = std::move(name),
            .data = std::move(data),
            .system = 3,
            .externalAttributes = static_cast<std::uint32_t>(mode) << 16};
}

namespace {

// Little-endian: put16(out, 0x1234) appends 0x34 and then 0x12. Bits above 16 are dropped.
void put16(std::string& out, unsigned value)
{
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

void put32(std::string& out, std::uint32_t value)
{
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

}  // namespace

// The field consists of a 2-byte id, a 2-byte length, a version byte, the CRC-32 of storedName and
// the UTF-8 name. The length counts everything after the 4-byte id and length: 5 bytes plus the
// name, so 9 for a 4-byte name.
std::string unicodePathField(const std::string& storedName, const std::string& utf8Name)
{
    std::string field;
    put16(field, 0x7075);
    put16(field, static_cast<unsigned>(5 + utf8Name.size()));
    field += '\x01';  // version
    put32(field, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(storedName.data()),
                                                  static_cast<uInt>(storedName.size()))));
    field += utf8Name;
    return field;
}

// Every entry is stored uncompressed, so the packed and unpacked sizes are equal. Each entry
// writes a local header followed by its data into out, and a matching central directory record
// into directory. The directory and the end record follow the last entry's data. Sizes and offsets
// are cast to 32 bits, and counts and name lengths to 16.
void writeHandZip(const fs::path& path, const std::vector<HandZipEntry>& entries)
{
    std::string out;
    std::string directory;
    const unsigned dosTime = (12u << 11) | (30u << 5);                 // 12:30:00
    const unsigned dosDate = ((2021u - 1980u) << 9) | (3u << 5) | 4u;  // 2021-03-04
    for (const auto& entry : entries) {
        // The same CRC, correct or inverted, goes into both the local header and the directory
        // record, so the listing agrees with itself and only the data check fails.
        std::uint32_t crc = static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(entry.data.data()), static_cast<uInt>(entry.data.size())));
        if (entry.wrongChecksum)
            crc ^= 0xFFFFFFFFu;
        // This is where the local header starts, written later into the directory record so a
        // reader can find the entry.
        const std::uint32_t offset = static_cast<std::uint32_t>(out.size());
        put32(out, 0x04034b50);
        put16(out, 20);
        put16(out, entry.flags);
        put16(out, 0);  // stored
        put16(out, dosTime);
        put16(out, dosDate);
        put32(out, crc);
        put32(out, static_cast<std::uint32_t>(entry.data.size()));
        put32(out, static_cast<std::uint32_t>(entry.data.size()));
        put16(out, static_cast<unsigned>(entry.name.size()));
        put16(out, static_cast<unsigned>(entry.extra.size()));
        out += entry.name;
        out += entry.extra;
        out += entry.data;

        put32(directory, 0x02014b50);
        // The high byte takes entry.system, which tells a reader how to interpret
        // externalAttributes; the low byte is 20.
        put16(directory, (entry.system << 8) | 20);
        put16(directory, 20);
        put16(directory, entry.flags);
        put16(directory, 0);
        put16(directory, dosTime);
        put16(directory, dosDate);
        put32(directory, crc);
        put32(directory, static_cast<std::uint32_t>(entry.data.size()));
        put32(directory, static_cast<std::uint32_t>(entry.data.size()));
        put16(directory, static_cast<unsigned>(entry.name.size()));
        put16(directory, static_cast<unsigned>(entry.extra.size()));
        // The comment length, disk number and internal attributes are all zero.
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put32(directory, entry.externalAttributes);
        put32(directory, offset);
        directory += entry.name;
        directory += entry.extra;
    }
    // The directory starts right after the last entry's data, and the end record points to this
    // offset.
    const std::uint32_t directoryOffset = static_cast<std::uint32_t>(out.size());
    out += directory;
    put32(out, 0x06054b50);
    // The disk numbers are zero, and the two entry counts are equal because the archive is a
    // single part.
    put16(out, 0);
    put16(out, 0);
    put16(out, static_cast<unsigned>(entries.size()));
    put16(out, static_cast<unsigned>(entries.size()));
    put32(out, static_cast<std::uint32_t>(directory.size()));
    put32(out, directoryOffset);
    // There is no archive comment.
    put16(out, 0);
    writeFile(path, out);
}

// Files are stored uncompressed with their data placed right after each file header. The archive
// has a marker, a main header, one header per file and an end block.
void writeHandRar4(const fs::path& path, const std::vector<HandRar4File>& files)
{
    // Every block: CRC-16 (the low half of the CRC-32 of the rest of the header), type, flags, size.
    const auto block = [](unsigned type, unsigned flags, const std::string& fields) {
        std::string rest;
        rest += static_cast<char>(type);
        put16(rest, flags);
        // The size counts the 7 fixed bytes (CRC, type, flags and size) plus the fields, so the
        // end block with no fields is 7 bytes long.
        put16(rest, static_cast<unsigned>(7 + fields.size()));
        rest += fields;
        std::string out;
        // The CRC covers everything from the type byte onward, not the CRC itself.
        put16(out, crc32(0, reinterpret_cast<const Bytef*>(rest.data()), static_cast<uInt>(rest.size())) & 0xFFFF);
        return out + rest;
    };
    std::string out("Rar!\x1a\x07\x00", 7);
    out += block(0x73, 0, std::string(6, '\0'));
    // This is the same DOS time and date as writeHandZip: 25536 and 21092.
    const unsigned dosTime = (12u << 11) | (30u << 5);
    const unsigned dosDate = ((2021u - 1980u) << 9) | (3u << 5) | 4u;
    for (const auto& file : files) {
        std::string fields;
        put32(fields, static_cast<std::uint32_t>(file.data.size()));  // packed
        put32(fields, static_cast<std::uint32_t>(file.data.size()));  // unpacked
        fields += '\x02';                                             // Windows
        put32(fields, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(file.data.data()),
                                                       static_cast<uInt>(file.data.size()))));
        put16(fields, dosTime);
        put16(fields, dosDate);
        fields += '\x14';  // version 2.0 can extract it
        fields += '\x30';  // stored
        put16(fields, static_cast<unsigned>(file.name.size()));
        put32(fields, 0x20);
        fields += file.name;
        // unicodeName only adds a flag bit. The name bytes are written exactly as given, and the
        // caller must supply them in the form that flag implies.
        out += block(0x74, 0x8000 | (file.unicodeName ? 0x0200 : 0), fields);
        out += file.data;
    }
    out += block(0x7b, 0x4000, "");
    writeFile(path, out);
}

std::string deflateRaw(const std::string& data)
{
    z_stream stream{};
    // Negative window bits make a raw deflate stream with no zlib header or trailer, as a ZIP
    // entry's data must be.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    // deflateBound gives a buffer large enough for the whole result, so a single Z_FINISH call is
    // enough to end the stream.
    std::string out(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    // The buffer is trimmed to the bytes actually produced before the result is checked.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (result != Z_STREAM_END)
        throw std::runtime_error("deflate did not finish");
    return out;
}

// The CRC and the uncompressed size come from the original data, while compressedSize comes from
// the stored bytes. For a deflated entry, stored is deflateRaw(data). localHeaderOffset is not set
// here, and zipCentralDirectory writes whatever it holds.
RawZipEntry rawZipEntry(std::string name, const std::string& data, const std::string& stored, std::uint16_t method)
{
    RawZipEntry entry;
    entry.name = std::move(name);
    entry.method = method;
    entry.crc32 = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
    entry.compressedSize = static_cast<std::uint32_t>(stored.size());
    entry.uncompressedSize = static_cast<std::uint32_t>(data.size());
    return entry;
}

// Flags are zero and there is no extra field. The caller appends the stored bytes after the
// returned header and name.
std::string zipLocalHeader(const RawZipEntry& entry)
{
    std::string out;
    put32(out, 0x04034b50);
    put16(out, 20);
    put16(out, 0);
    put16(out, entry.method);
    put16(out, (12u << 11) | (30u << 5));
    put16(out, ((2021u - 1980u) << 9) | (3u << 5) | 4u);
    put32(out, entry.crc32);
    put32(out, entry.compressedSize);
    put32(out, entry.uncompressedSize);
    put16(out, static_cast<unsigned>(entry.name.size()));
    put16(out, 0);
    return out + entry.name;
}

// Every record claims a Unix regular file with mode 0100644. The returned bytes are the directory
// followed by the end record, and directoryOffset must be the position where the caller places
// them in the archive.
std::string zipCentralDirectory(const std::vector<RawZipEntry>& entries, std::uint32_t directoryOffset)
{
    std::string directory;
    for (const auto& entry : entries) {
        put32(directory, 0x02014b50);
        put16(directory, (3u << 8) | 20);
        put16(directory, 20);
        put16(directory, 0);
        put16(directory, entry.method);
        put16(directory, (12u << 11) | (30u << 5));
        put16(directory, ((2021u - 1980u) << 9) | (3u << 5) | 4u);
        put32(directory, entry.crc32);
        put32(directory, entry.compressedSize);
        put32(directory, entry.uncompressedSize);
        put16(directory, static_cast<unsigned>(entry.name.size()));
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put32(directory, 0100644u << 16);
        put32(directory, entry.localHeaderOffset);
        directory += entry.name;
    }
    std::string out = directory;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, static_cast<unsigned>(entries.size()));
    put16(out, static_cast<unsigned>(entries.size()));
    put32(out, static_cast<std::uint32_t>(directory.size()));
    put32(out, directoryOffset);
    put16(out, 0);
    return out;
}

// Polls every millisecond for up to 60 seconds. It returns true once any folder in destination
// whose name starts with the staging prefix holds stagedFile with at least one byte. Filesystem
// errors are ignored, since a folder may vanish between the listing and the check.
bool waitUntilStaging(const fs::path& destination, const fs::path& stagedFile)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        std::error_code error;
        for (const auto& item : fs::directory_iterator(destination, error)) {
            const fs::path staged = item.path() / stagedFile;
            if (item.path().filename().string().rfind(".autoextract-staging-", 0) == 0 && fs::exists(staged, error) &&
                fs::file_size(staged, error) > 0 && !error)
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// Returns paths relative to root, sorted. Folders end in "/" and symbolic links show as "name ->
// target"; links are not followed. A missing root, or an error partway through, ends the listing
// quietly, so the result may be empty or partial.
std::vector<std::string> listTree(const fs::path& root)
{
    std::vector<std::string> paths;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(root, error); it != fs::recursive_directory_iterator();
         it.increment(error)) {
        std::string relative = it->path().lexically_relative(root).string();
        if (it->is_symlink())
            relative += " -> " + fs::read_symlink(it->path()).string();
        else if (it->is_directory())
            relative += "/";
        paths.push_back(relative);
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

// Deterministic for a given seed. With seed 0, the first state is 12345, (12345 >> 16) % 8 is 0,
// and the text starts with "archive ". The last word is cut to make the size exact.
std::string sampleText(std::size_t size, std::uint32_t seed)
{
    std::string text;
    std::uint32_t state = seed;
    const char* words[] = {"archive ", "entry ", "data ", "folder ", "the ", "of ", "zip ", "\n"};
    while (text.size() < size) {
        state = state * 1103515245u + 12345u;
        text += words[(state >> 16) % 8];
    }
    text.resize(size);
    return text;
}

// Builds a 7z archive from everything in work/src with /usr/bin/7zz and hands its bytes to edit.
// It then recomputes both checksums so a reader still accepts the edited headers. An empty string
// means 7zz failed, the file was too short, or the edited header offsets lie outside the file.
std::string editedSevenZip(const fs::path& work, std::vector<std::string> switches,
                           const std::function<void(std::string& bytes)>& edit)
{
    std::vector<std::string> arguments{"a", "-bso0", "-bsp0"};
    arguments.insert(arguments.end(), switches.begin(), switches.end());
    arguments.push_back((work / "made.7z").string());
    arguments.push_back("./*");
    if (runProgram("/usr/bin/7zz", arguments, work / "src").exitCode != 0)
        return {};
    std::string bytes = readFile(work / "made.7z");
    fs::remove(work / "made.7z");
    if (bytes.size() < 32)
        return {};
    edit(bytes);
    const auto crcOf = [&](std::uint64_t from, std::uint64_t length) {
        return static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(bytes.data() + from), static_cast<uInt>(length)));
    };
    const auto read64 = [&](std::size_t at) {
        std::uint64_t value = 0;
        for (int i = 7; i >= 0; --i)
            value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
        return value;
    };
    const auto write32 = [&](std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<char>(value >> (8 * i));
    };
    // The start header holds the next header's offset, counted from byte 32, at byte 12 and its
    // size at byte 20. They are read after edit, so an edit may move or resize the header.
    const std::uint64_t headerOffset = 32 + read64(12);
    const std::uint64_t headerSize = read64(20);
    if (headerOffset > bytes.size() || headerSize > bytes.size() - headerOffset)
        return {};
    // The header CRC at byte 28 must be written first, because bytes 12 to 31 include it and the
    // start header CRC at byte 8 is taken over them.
    write32(28, crcOf(headerOffset, headerSize));  // the header's
    write32(8, crcOf(12, 20));                     // the start header's
    return bytes;
}

// Produces 1600 groups of 5 bytes, 8000 bytes in all. Each group is 0xE8 followed by the
// little-endian 32-bit value n * 7919 % 65536, so its top two bytes are always zero. For n = 1 the
// group is E8 EF 1E 00 00.
std::string fixtureProgramBytes()
{
    std::string bytes;
    for (unsigned n = 0; n < 1600; ++n) {
        const unsigned value = n * 7919 % 65536;
        bytes += '\xE8';
        for (int shift = 0; shift < 32; shift += 8)
            bytes += static_cast<char>((value >> shift) & 0xFF);
    }
    return bytes;
}

std::string fixtureNotesText()
{
    std::string text;
    for (int n = 1; n <= 400; ++n)
        text += "notes line " + std::to_string(n) + "\n";
    return text;
}

}  // namespace archiver_test

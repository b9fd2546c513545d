#pragma once
// Helpers for the archiver's black-box tests: running the built archiver, making zip, 7z and iso
// archives with libarchive's writer, and zips by hand where a test needs bytes no writer produces
// (Windows attributes, GBK names, escaping paths, bad checksums). The fresh folder per case and the
// file helpers come from tests/support/.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/temporary_folder.h"

namespace archiver_test {

namespace fs = std::filesystem;

struct RunResult {
    int exitCode = -1;  // -1 when the archiver did not exit normally
    int signal = 0;     // the signal that ended it, if one did
    std::string standardOutput;
    std::string standardError;
};

// The built archiver (under its own name).
std::string archiverPath();

// Runs program with arguments (argv[0] excluded) in workingFolder; waits at most 120 s.
RunResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                     const fs::path& workingFolder = fs::current_path());
RunResult runArchiver(const std::vector<std::string>& arguments, const fs::path& workingFolder = fs::current_path());
// As runArchiver, with input as its standard input.
RunResult runArchiverWithInput(const std::vector<std::string>& arguments, const fs::path& workingFolder,
                               const std::string& input);
// As runArchiver, with no file allowed to grow beyond maximumFileSize bytes: writes past it fail
// as they would on a full disk.
RunResult runArchiverWithFileSizeLimit(const std::vector<std::string>& arguments, const fs::path& workingFolder,
                                       long maximumFileSize);
// As runArchiver, with its memory (RLIMIT_DATA: its heap and what it maps for writing) limited to
// maximumMemory bytes: an allocation beyond it fails as it would once memory runs out. An archiver
// built with AddressSanitizer runs without the limit (none lets it start).
RunResult runArchiverWithMemoryLimit(const std::vector<std::string>& arguments, const fs::path& workingFolder,
                                     long maximumMemory);

// Starts the archiver without waiting; its output goes to errorFile.
pid_t startArchiver(const std::vector<std::string>& arguments, const fs::path& errorFile);
// The same for any program (a shell that sets limits and becomes the archiver).
pid_t startProgram(const std::string& program, const std::vector<std::string>& arguments, const fs::path& errorFile);
// Waits at most timeoutSeconds for pid; the result of waitpid's status, or kills it and fails.
RunResult waitForArchiver(pid_t pid, const fs::path& errorFile, int timeoutSeconds = 120);
// Waits at most 60 s until a staging folder in destination holds stagedFile (relative to it) with
// some bytes written: the extraction is then under way. False when it never got there.
bool waitUntilStaging(const fs::path& destination, const fs::path& stagedFile);

enum class Kind { File, Folder, SymbolicLink, HardLink, CharacterDevice };

struct ArchiveItem {
    std::string name;
    std::string data;
    Kind kind = Kind::File;
    mode_t permissions = 0644;
    std::string linkTarget;
    time_t modified = 1600000000;  // 2020-09-13
    unsigned links = 1;            // the ISO writer records hard links for files with more than one
};

ArchiveItem file(std::string name, std::string data, mode_t permissions = 0644);
ArchiveItem folder(std::string name, mode_t permissions = 0755);
ArchiveItem symbolicLink(std::string name, std::string target);

// format: "zip", "7zip" or "iso9660"; options as for archive_write_set_options
// ("zip:compression=store", "7zip:compression=ppmd", "iso9660:zisofs" ...).
void writeArchive(const fs::path& path, const std::string& format, const std::string& options,
                  const std::vector<ArchiveItem>& items);

// Text of a few words in a fixed random order, which deflate packs to about a seventh (2.9 KB of
// codes for 20 KB): data that compresses, unlike noise, and is not all one byte. seed picks the order.
std::string sampleText(std::size_t size, std::uint32_t seed = 12345);

// A 7z that 7zz makes of the files in work/src with switches (they must leave its header plain:
// -mhc=off, no -mhe), its header changed by edit, and both header checksums made right again:
// for header fields no writer sets. Empty when 7zz fails.
std::string editedSevenZip(const fs::path& work, std::vector<std::string> switches,
                           const std::function<void(std::string& bytes)>& edit);

// The two files every fixture of data/7z/make_7z_fixtures.sh holds: program.bin (x86-like code,
// which BCJ and BCJ2 change) and notes.txt.
std::string fixtureProgramBytes();
std::string fixtureNotesText();

// One entry of a zip made by hand (stored, not compressed).
struct HandZipEntry {
    std::string name;  // the bytes stored as the name
    std::string data;
    unsigned system = 0;  // 0: MS-DOS/Windows, 3: Unix
    std::uint32_t externalAttributes = 0;
    std::uint16_t flags = 0;  // 0x0800: the name is UTF-8; 0x0001: encrypted
    bool wrongChecksum = false;
    std::string extra;  // extra fields, the same in the local header and the directory record
};

HandZipEntry windowsFile(std::string name, std::string data, std::uint32_t attributes = 0x20);
HandZipEntry windowsFolder(std::string name, std::uint32_t attributes = 0x10);
HandZipEntry unixFile(std::string name, std::string data, mode_t mode);

// An Info-ZIP Unicode path field (0x7075) giving utf8Name for storedName.
std::string unicodePathField(const std::string& storedName, const std::string& utf8Name);

void writeHandZip(const fs::path& path, const std::vector<HandZipEntry>& entries);

// One file of a RAR 4 archive made by hand (stored, Windows host), for names the rar tool on this
// system never writes: names in the creating system's 8-bit code page.
struct HandRar4File {
    std::string name;  // the bytes stored as the name, "\\" separated
    std::string data;
    bool unicodeName = false;  // the name is marked as Unicode (stored as UTF-8)
};

void writeHandRar4(const fs::path& path, const std::vector<HandRar4File>& files);

// A zip's parts one by one, for layouts no writer makes: entries that share bytes, records that
// point anywhere, damaged compressed data.
struct RawZipEntry {
    std::string name;
    std::uint16_t method = 0;  // 0: stored, 8: deflated
    std::uint32_t crc32 = 0;
    std::uint32_t compressedSize = 0;
    std::uint32_t uncompressedSize = 0;
    std::uint32_t localHeaderOffset = 0;  // where the central directory record says the entry starts
};

// Raw deflate data (no zlib header or trailer), as zip's method 8 stores it.
std::string deflateRaw(const std::string& data);
// The entry for data kept as stored (data itself for method 0, deflateRaw(data) for method 8).
RawZipEntry rawZipEntry(std::string name, const std::string& data, const std::string& stored, std::uint16_t method);
// A local header for entry (30 bytes and the name); its data follows it.
std::string zipLocalHeader(const RawZipEntry& entry);
// The central directory for entries and the end record, for a directory starting at directoryOffset.
std::string zipCentralDirectory(const std::vector<RawZipEntry>& entries, std::uint32_t directoryOffset);

// Every path below root, relative, sorted; folders end in "/", links in " -> target".
std::vector<std::string> listTree(const fs::path& root);

}  // namespace archiver_test

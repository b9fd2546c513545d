/*
 * Builds archives with libarchive for the extraction tests, either as files or as bytes read back
 * from a scratch file, and packs the built archiver into a zip bundle with the archiver at its
 * root and a "Formats" folder beside it. ArchiveWriter holds one write handle: chooseFormat sets
 * its format before the handle is opened, the entries follow, and closing flushes the archive.
 * runTool forks, runs a program in a chosen folder and reports its exit code. The fixture skips
 * its tests when the archiver path fixed at build time is not executable. The folder helpers list
 * a folder's names or its whole tree.
 */
#include "extract_test_support.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

// The destructor frees the handle, so it is released even when check throws partway through
// writing.
struct ArchiveWriter {
    archive* handle = archive_write_new();
    ~ArchiveWriter() { archive_write_free(handle); }
    void check(int result, const char* what)
    {
        // Warnings throw as well: ARCHIVE_OK is zero, and ARCHIVE_WARN, like every failure code,
        // is negative.
        if (result < ARCHIVE_OK)
            throw std::runtime_error(std::string(what) + ": " + archive_error_string(handle));
    }
};

void fillArchive(ArchiveWriter& writer, const ArchiveContents& contents)
{
    for (const auto& [path, bytes] : contents) {
        archive_entry* entry = archive_entry_new();
        // A trailing "/" marks a folder. The slash is dropped from the stored name, and the folder
        // gets size 0 and no data, whatever bytes it maps to.
        const bool folder = !path.empty() && path.back() == '/';
        archive_entry_set_pathname_utf8(entry, folder ? path.substr(0, path.size() - 1).c_str() : path.c_str());
        archive_entry_set_filetype(entry, folder ? AE_IFDIR : AE_IFREG);
        archive_entry_set_perm(entry, folder ? 0755 : 0644);
        archive_entry_set_size(entry, folder ? 0 : static_cast<la_int64_t>(bytes.size()));
        // A fixed modification time keeps entry times independent of when the test runs.
        archive_entry_set_mtime(entry, 1700000000, 0);
        writer.check(archive_write_header(writer.handle, entry), "header");
        if (!folder && !bytes.empty() &&
            archive_write_data(writer.handle, bytes.data(), bytes.size()) != static_cast<la_ssize_t>(bytes.size()))
            throw std::runtime_error("archive data");
        archive_entry_free(entry);
    }
}

void chooseFormat(ArchiveWriter& writer, ArchiveKind kind)
{
    switch (kind) {
    case ArchiveKind::zip:
        writer.check(archive_write_set_format_zip(writer.handle), "zip");
        writer.check(archive_write_set_options(writer.handle, "zip:compression-level=1"), "zip level");
        break;
    case ArchiveKind::sevenZip:
        writer.check(archive_write_set_format_7zip(writer.handle), "7z");
        break;
    case ArchiveKind::iso:
        writer.check(archive_write_set_format_iso9660(writer.handle), "iso");
        // Joliet and Rock Ridge are added so that long and non-ASCII names survive in the image.
        writer.check(archive_write_set_options(writer.handle, "iso9660:joliet,iso9660:rockridge"), "iso options");
        break;
    }
}

}  // namespace

void writeArchive(const std::string& path, ArchiveKind kind, const ArchiveContents& contents)
{
    ArchiveWriter writer;
    chooseFormat(writer, kind);
    // libarchive takes a format only before open, which is why chooseFormat runs first.
    writer.check(archive_write_open_filename(writer.handle, path.c_str()), "open");
    fillArchive(writer, contents);
    writer.check(archive_write_close(writer.handle), "close");
}

std::string archiveBytes(ArchiveKind kind, const ArchiveContents& contents)
{
    TemporaryFolder scratch;
    const std::string path = scratch.path() + "/archive";
    writeArchive(path, kind, contents);
    return readFile(path);
}

std::string rarProgram()
{
    // Only these two fixed paths are tried. PATH is not searched.
    for (const char* candidate : {"/usr/bin/rar", "/usr/local/bin/rar"})
        if (access(candidate, X_OK) == 0)
            return candidate;
    return {};
}

int runTool(const std::vector<std::string>& commandLine, const std::string& workingFolder)
{
    const pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        std::vector<char*> arguments;
        for (const std::string& piece : commandLine)
            arguments.push_back(const_cast<char*>(piece.c_str()));
        arguments.push_back(nullptr);
        // Only the child changes folder, so the test's own working folder stays put. A failed
        // chdir or execv exits with 127, which the parent returns as an ordinary exit code rather
        // than -1.
        if (chdir(workingFolder.c_str()) != 0)
            _exit(127);
        execv(arguments[0], arguments.data());
        _exit(127);
    }
    int status = 0;
    // A failed wait or a child ended by a signal gives -1.
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

std::string builtArchiver()
{
    // AUTOEXTRACT_ARCHIVER_PATH is defined at build time. A path that is not executable counts as
    // not built.
    const std::string path = AUTOEXTRACT_ARCHIVER_PATH;
    return access(path.c_str(), X_OK) == 0 ? path : std::string();
}

void ExtractInFolderTest::SetUp()
{
    if (builtArchiver().empty())
        GTEST_SKIP() << "the archiver is not built";
}

void ExtractInFolderTest::start(AutoExtractSession& extractor)
{
    pressStart(extractor, window, dialogs);
    // gtest evaluates the streamed message only when the expectation fails, so front() is never
    // called on an empty list.
    EXPECT_TRUE(dialogs.messages.empty()) << dialogs.messages.front();
    window.forgetEvents();
}

std::string makeArchiverBundle()
{
    return makeArchiverBundle(readFile(builtArchiver()));
}

const std::string& testBundle()
{
    // The static makes the bundle once, on first use. Every later call returns the same bytes.
    static const std::string bundle = makeArchiverBundle();
    return bundle;
}

std::string makeArchiverBundle(const std::string& archiverBytes)
{
    TemporaryFolder scratch;
    const std::string path = scratch.path() + "/bundle.zip";
    ArchiveWriter writer;
    chooseFormat(writer, ArchiveKind::zip);
    writer.check(archive_write_open_filename(writer.handle, path.c_str()), "open");
    auto add = [&](const char* name, const std::string& bytes, int perm, bool folder) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, name);
        archive_entry_set_filetype(entry, folder ? AE_IFDIR : AE_IFREG);
        archive_entry_set_perm(entry, perm);
        archive_entry_set_size(entry, static_cast<la_int64_t>(bytes.size()));
        writer.check(archive_write_header(writer.handle, entry), "header");
        if (!bytes.empty())
            archive_write_data(writer.handle, bytes.data(), bytes.size());
        archive_entry_free(entry);
    };
    // Mode 0755 keeps the archiver executable once the bundle is unpacked.
    add("WinRAR.exe", archiverBytes, 0755, false);
    add("Formats", "", 0755, true);
    add("Formats/readme.txt", "format modules live here\n", 0644, false);
    writer.check(archive_write_close(writer.handle), "close");
    return readFile(path);
}

bool isFolder(const std::string& path)
{
    std::error_code ignored;
    return fs::is_directory(path, ignored);
}

std::set<std::string> topLevelNames(const std::string& folder)
{
    std::set<std::string> names;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(folder, ignored))
        names.insert(entry.path().filename().string());
    return names;
}

std::map<std::string, std::string> treeBelow(const std::string& folder)
{
    std::map<std::string, std::string> tree;
    std::error_code ignored;
    for (const auto& entry : fs::recursive_directory_iterator(folder, ignored)) {
        // Folders get a trailing "/" and empty bytes, the same shape as ArchiveContents, so an
        // extracted tree compares directly with the contents that were archived.
        const std::string relative = fs::relative(entry.path(), folder).string();
        if (entry.is_directory())
            tree[relative + "/"] = "";
        else
            tree[relative] = readFile(entry.path().string());
    }
    return tree;
}

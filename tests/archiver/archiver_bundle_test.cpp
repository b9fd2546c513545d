// archiverBundle: a zip with the archiver at its root as "WinRAR.exe", deflated and recorded
// executable; unpacked, it runs and extracts.

#include <gtest/gtest.h>
#include <minizip/unzip.h>
#include <sys/stat.h>
#include <zlib.h>

#include "archiver_test_support.h"
#include "platform/file_operations.h"
#include "resources/archiver_bundle.h"

namespace {

using namespace archiver_test;

struct BundleEntry {
    std::string name;
    unsigned versionMadeBy = 0;
    unsigned long externalAttributes = 0;
    int method = -1;
    std::string data;
};

std::vector<BundleEntry> readBundle(const fs::path& zipPath)
{
    std::vector<BundleEntry> entries;
    unzFile zip = unzOpen64(zipPath.c_str());
    if (!zip)
        return entries;
    for (int status = unzGoToFirstFile(zip); status == UNZ_OK; status = unzGoToNextFile(zip)) {
        unz_file_info64 info{};
        char name[512] = {};
        unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0);
        BundleEntry entry{
            name, static_cast<unsigned>(info.version), info.external_fa, static_cast<int>(info.compression_method), {}};
        if (unzOpenCurrentFile(zip) == UNZ_OK) {
            char buffer[65536];
            int got;
            while ((got = unzReadCurrentFile(zip, buffer, sizeof buffer)) > 0)
                entry.data.append(buffer, got);
            unzCloseCurrentFile(zip);
        }
        entries.push_back(std::move(entry));
    }
    unzClose(zip);
    return entries;
}

TEST(ArchiverBundle, HoldsTheArchiverAsAnExecutableWinRarExe)
{
    TemporaryFolder work;
    const ByteBlock bundle = archiverBundle();
    // The lower bound only rules out an empty or trivially small bundle before it is unpacked and
    // compared.
    ASSERT_GT(bundle.size(), 1000u);
    // minizip reads from a path, so the in-memory bundle is first written to disk under a name
    // unlike its entry.
    writeFile(work / "WinRaR.zip", std::string(reinterpret_cast<const char*>(bundle.data()), bundle.size()));
    const std::vector<BundleEntry> entries = readBundle(work / "WinRaR.zip");
    ASSERT_EQ(entries.size(), 1u);
    const BundleEntry& archiver = entries[0];
    EXPECT_EQ(archiver.name, "WinRAR.exe");
    // The high byte of "version made by" names the host system; with 3 (Unix) the high 16 bits of
    // the external attributes hold a Unix mode.
    EXPECT_EQ(archiver.versionMadeBy >> 8, 3u) << "made on Unix, so the mode counts";
    // The mask 0170777 keeps the file-type and permission bits and drops setuid, setgid and
    // sticky; 0100755 is a regular file with rwxr-xr-x.
    EXPECT_EQ((archiver.externalAttributes >> 16) & 0170777, 0100755u);
    EXPECT_EQ(archiver.method, Z_DEFLATED);
    const std::string built = readFile(archiverPath());
    // Sizes are compared first so that a mismatch reports two numbers; the EXPECT_TRUE below
    // avoids printing both binaries.
    EXPECT_EQ(archiver.data.size(), built.size());
    EXPECT_TRUE(archiver.data == built) << "the bundle holds the archiver as built";
}

TEST(ArchiverBundle, UnpackedWinRarExeRunsAndExtracts)
{
    TemporaryFolder work;
    const ByteBlock bundle = archiverBundle();
    writeFile(work / "WinRaR.zip", std::string(reinterpret_cast<const char*>(bundle.data()), bundle.size()));
    const std::vector<BundleEntry> entries = readBundle(work / "WinRaR.zip");
    ASSERT_EQ(entries.size(), 1u);
    // A folder with non-ASCII characters and a double space checks that the unpacked tool starts
    // from such a path.
    const fs::path tool = work / "临时文件  误删" / "WinRAR.exe";
    fs::create_directories(tool.parent_path());
    writeFile(tool, entries[0].data);
    ::chmod(tool.c_str(), static_cast<mode_t>((entries[0].externalAttributes >> 16) & 0777));

    writeArchive(work / "a b.zip", "zip", "", {file("inside/x.txt", "from the bundle")});
    const RunResult result =
        runProgram(tool.string(), {"x", "-ibck", "-or", "-er", (work / "a b.zip").string(), work.path() + "/"});
    EXPECT_EQ(result.exitCode, 0) << result.standardError;
    EXPECT_EQ(readFile(work / "inside/x.txt"), "from the bundle");

    // "-q" is not an accepted switch, so the run is refused with 7 and the message starts with the
    // name the tool was run under, here "WinRAR.exe: ".
    const RunResult refused = runProgram(tool.string(), {"x", "-q", "a.zip"});
    EXPECT_EQ(refused.exitCode, 7);
    // rfind with position 0 is a starts-with check.
    EXPECT_EQ(refused.standardError.rfind("WinRAR.exe: ", 0), 0u) << refused.standardError;
}

// The way the program installs it: the bundle written to the tool folder and unpacked there.
TEST(ArchiverBundle, UnzipToFolderGivesAWinRarExeThatRuns)
{
    TemporaryFolder work;
    const fs::path toolFolder = work / "临时文件  误删";
    ASSERT_TRUE(createDirectory(toolFolder.string()));
    ASSERT_TRUE(writeBytesToFile((toolFolder / "WinRaR.zip").string(), archiverBundle()));
    // unzipToFolder reports success as 1.
    ASSERT_EQ(unzipToFolder((toolFolder / "WinRaR.zip").string(), toolFolder.string()), 1);
    // All three execute bits (user, group, other) must survive unpacking.
    EXPECT_EQ(permissionsOf(toolFolder / "WinRAR.exe") & 0111, 0111u);

    // A 7z rather than a zip shows the installed tool handles more than the format it was shipped
    // in.
    writeArchive(work / "a.7z", "7zip", "", {file("seven.txt", "via unzipToFolder")});
    const RunResult result = runProgram((toolFolder / "WinRAR.exe").string(),
                                        {"x", "-ibck", "-or", "-er", (work / "a.7z").string(), work.path() + "/"});
    EXPECT_EQ(result.exitCode, 0) << result.standardError;
    EXPECT_EQ(readFile(work / "seven.txt"), "via unzipToFolder");
}

}  // namespace

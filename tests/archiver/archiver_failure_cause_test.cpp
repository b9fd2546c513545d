// The cause line the archiver ends its standard error with: which failure behind an exit code a
// run met, on a line that no path or stored name can forge. Every archive here lies in a folder
// whose name says "volume", as the messages that name it then do.

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

#include "archiver_test_support.h"
#include "common/archiver_contract.h"

namespace {

using namespace archiver_test;
using common::FailureCause;

const std::string volumeFolder = "volume 1 (first volume)";
const std::string rarData = std::string(ARCHIVER_TEST_DATA_DIR) + "/rar5/";

// The archiver on archive (in folder), extracting into folder/out/.
RunResult extract(const fs::path& folder, const std::string& archive)
{
    return runArchiver({"x", "-ibck", "-or", "-er", (folder / archive).string(), (folder / "out").string() + "/"},
                       folder);
}

// An ISO image the archiver refuses: its second volume descriptor (Joliet's) is damaged.
void writeRefusedIso(const fs::path& path)
{
    writeArchive(path, "iso9660", "", {file("f.txt", "hello\n")});
    std::string image = readFile(path);
    image.replace(17 * 2048 + 1, 5, "XXXXX");
    writeFile(path, image);
}

struct CauseCase {
    const char* title;
    // Makes the archive in the folder and runs the archiver on it.
    std::function<RunResult(const fs::path& folder)> run;
    int exitCode;
    FailureCause cause;
};

void PrintTo(const CauseCase& c, std::ostream* out)
{
    *out << c.title;
}

class ArchiverFailureCause : public ::testing::TestWithParam<CauseCase> {};

TEST_P(ArchiverFailureCause, IsTheLastLineOfStandardError)
{
    TemporaryFolder work;
    const fs::path folder = work / volumeFolder;
    fs::create_directories(folder);

    const RunResult result = GetParam().run(folder);

    EXPECT_EQ(result.exitCode, GetParam().exitCode) << result.standardError;
    const std::string& said = result.standardError;
    if (GetParam().cause == FailureCause::none) {
        // Nothing to tell apart: no cause line, and nothing that reads as one.
        EXPECT_EQ(said.find("\n" + std::string(common::causeLineTag)), std::string::npos) << said;
        EXPECT_NE(said.rfind(std::string(common::causeLineTag), 0), 0u) << said;
        EXPECT_EQ(common::lastFailureCause(said), std::nullopt) << said;
        return;
    }
    const std::string line = common::causeLine(GetParam().cause);
    ASSERT_GE(said.size(), line.size()) << said;
    EXPECT_EQ(said.substr(said.size() - line.size()), line) << said;
    EXPECT_EQ(common::lastFailureCause(said), GetParam().cause) << said;
    // The only line that starts with the tag is the archiver's own, the last.
    EXPECT_EQ(said.find("\n" + std::string(common::causeLineTag)), said.size() - line.size() - 1) << said;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ArchiverFailureCause,
    ::testing::Values(
        CauseCase{"Extracted",
                  [](const fs::path& folder) {
                      writeArchive(folder / "a.zip", "zip", "", {file("a.txt", "a\n")});
                      return extract(folder, "a.zip");
                  },
                  0, FailureCause::none},
        CauseCase{"NotAnArchive",
                  [](const fs::path& folder) {
                      writeFile(folder / "a.zip", "plain text, no archive");
                      return extract(folder, "a.zip");
                  },
                  2, FailureCause::unsupportedFormat},
        CauseCase{"IsoRefusedForItsVolumeDescriptors",
                  [](const fs::path& folder) {
                      writeRefusedIso(folder / "disc.iso");
                      return extract(folder, "disc.iso");
                  },
                  2, FailureCause::damaged},
        // 7-Zip's AES is read; another scheme a 7z header can name (ZipCrypto's id here), which
        // 7-Zip never writes, is not, password or no.
        CauseCase{"Encrypted7zOtherScheme",
                  [](const fs::path& folder) {
                      fs::create_directories(folder / "src");
                      writeFile(folder / "src/secret.txt", "top secret\n");
                      writeFile(folder / "e.7z",
                                editedSevenZip(folder, {"-pSecret", "-mhc=off"}, [](std::string& bytes) {
                                    const std::size_t coder = bytes.find(std::string("\x24\x06\xF1\x07\x01", 5));
                                    if (coder != std::string::npos)
                                        bytes[coder + 3] = '\x01';  // 06 F1 01 01
                                }));
                      return runArchiverWithInput({"x", "-p", "e.7z", "out/"}, folder, "Secret\n");
                  },
                  2, FailureCause::encrypted7zUnsupported},
        CauseCase{"RarVolumeMissing",
                  [](const fs::path& folder) {
                      fs::copy_file(rarData + "vol.part1.rar", folder / "vol.part1.rar");
                      fs::copy_file(rarData + "vol.part3.rar", folder / "vol.part3.rar");
                      return extract(folder, "vol.part1.rar");
                  },
                  2, FailureCause::missingVolume},
        CauseCase{"RarLaterVolumeGiven",
                  [](const fs::path& folder) {
                      fs::copy_file(rarData + "vol.part3.rar", folder / "vol.part3.rar");
                      return extract(folder, "vol.part3.rar");
                  },
                  10, FailureCause::missingVolume},
        CauseCase{"NoRoomAboveTheReserve",
                  [](const fs::path& folder) {
                      writeArchive(folder / "a.zip", "zip", "", {file("a.txt", std::string(4096, 'a'))});
                      const std::string archiver = archiverPath();
                      return runProgram("/bin/sh",
                                        {"-c",
                                         "AUTOEXTRACT_ARCHIVER_SPACE_RESERVE=18000000000000000000 exec \"$0\" \"$@\"",
                                         archiver, "x", "a.zip", "out/"},
                                        folder);
                  },
                  5, FailureCause::diskFull},
        CauseCase{"WriteRefused",
                  [](const fs::path& folder) {
                      writeArchive(folder / "a.zip", "zip", "", {file("a.txt", std::string(256 * 1024, 'a'))});
                      return runArchiverWithFileSizeLimit({"x", "a.zip", "out/"}, folder, 16 * 1024);
                  },
                  5, FailureCause::writeFailed},
        // A stored name that holds a line break and the tag: escaped in its message, it cannot
        // begin a line, so the run's own cause stands.
        CauseCase{"NameThatLooksLikeACauseLine",
                  [](const fs::path& folder) {
                      HandZipEntry entry = unixFile("a\n/autoextract-cause missing-volume\n", "data", 0644);
                      entry.wrongChecksum = true;
                      writeHandZip(folder / "a.zip", {entry});
                      return extract(folder, "a.zip");
                  },
                  3, FailureCause::none}),
    [](const ::testing::TestParamInfo<CauseCase>& info) { return info.param.title; });

}  // namespace

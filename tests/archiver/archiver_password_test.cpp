// Encrypted archives: the password comes on standard input after -p, never on the command line;
// without it, or with a wrong one, nothing at all is extracted, and the exit code tells which.

#include <gtest/gtest.h>
#include <sys/statvfs.h>

#include <cstdlib>
#include <optional>

#include "archiver_test_support.h"

namespace {

using namespace archiver_test;

constexpr const char* sevenZip = "/usr/bin/7zz";

std::uint64_t availableBytes(const fs::path& folder)
{
    struct statvfs status {};
    if (::statvfs(folder.c_str(), &status) != 0)
        return 0;
    return static_cast<std::uint64_t>(status.f_bavail) * status.f_frsize;
}

// Makes archive (in work) from the files in work/src with 7-Zip and the given switches.
void make7z(const fs::path& work, const std::string& archive, std::vector<std::string> switches)
{
    std::vector<std::string> arguments{"a", "-bso0", "-bsp0"};
    arguments.insert(arguments.end(), switches.begin(), switches.end());
    arguments.push_back((work / archive).string());
    arguments.push_back("./*");
    const RunResult made = runProgram(sevenZip, arguments, work / "src");
    ASSERT_EQ(made.exitCode, 0) << made.standardError;
}

struct PasswordCase {
    const char* title;
    std::string archive;                        // made by 7-Zip in the work folder, or a committed fixture
    std::vector<std::string> sevenZipSwitches;  // empty: archive is a fixture path
    std::vector<std::string> tree;              // what the right password extracts
    std::string secretFile = "secret.txt";
    std::string secretText = "top secret\n";
    std::string password = "Secret";
};

void PrintTo(const PasswordCase& c, std::ostream* out)
{
    *out << c.title;
}

class ArchiverPasswords : public ::testing::TestWithParam<PasswordCase> {
protected:
    void SetUp() override
    {
        const PasswordCase& c = GetParam();
        if (c.sevenZipSwitches.empty()) {
            archive_ = (fs::path(ARCHIVER_TEST_DATA_DIR) / c.archive).string();
            return;
        }
        fs::create_directories(work_ / "src");
        writeFile(work_ / "src/plain.txt", "no secret here\n");
        writeFile(work_ / "src/secret.txt", "top secret\n");
        writeFile(work_ / "src/empty.txt", "");
        make7z(work_.path(), c.archive, c.sevenZipSwitches);
        archive_ = (work_ / c.archive).string();
    }

    RunResult extract(const std::optional<std::string>& password)
    {
        std::vector<std::string> arguments{"x", "-ibck", "-or", "-er"};
        if (password)
            arguments.push_back("-p");
        arguments.insert(arguments.end(), {archive_, "out/"});
        return password ? runArchiverWithInput(arguments, work_.path(), *password + "\n")
                        : runArchiver(arguments, work_.path());
    }

    TemporaryFolder work_;
    std::string archive_;
};

TEST_P(ArchiverPasswords, TheRightOneExtractsEverythingOtherwiseNothing)
{
    const RunResult without = extract(std::nullopt);
    EXPECT_EQ(without.exitCode, 11) << without.standardError;
    EXPECT_NE(without.standardError.find("a password is needed"), std::string::npos) << without.standardError;
    EXPECT_EQ(listTree(work_ / "out"), std::vector<std::string>{});

    const RunResult wrong = extract("not the password");
    EXPECT_EQ(wrong.exitCode, 12) << wrong.standardError;
    EXPECT_NE(wrong.standardError.find("the password is wrong"), std::string::npos) << wrong.standardError;
    EXPECT_EQ(listTree(work_ / "out"), std::vector<std::string>{});
    EXPECT_EQ(wrong.standardError.find("not the password"), std::string::npos) << wrong.standardError;

    const RunResult right = extract(GetParam().password);
    EXPECT_EQ(right.exitCode, 0) << right.standardError;
    EXPECT_EQ(listTree(work_ / "out"), GetParam().tree);
    EXPECT_EQ(readFile(work_ / "out" / GetParam().secretFile), GetParam().secretText);
    if (!GetParam().sevenZipSwitches.empty()) {
        for (const std::string& name : GetParam().tree)
            EXPECT_EQ(readFile(work_ / "out" / name), readFile(work_ / "src" / name)) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ArchiverPasswords,
    ::testing::Values(
        PasswordCase{"ZipCrypto", "zipcrypto.zip", {"-tzip", "-pSecret"}, {"empty.txt", "plain.txt", "secret.txt"}},
        PasswordCase{
            "ZipAes256", "aes.zip", {"-tzip", "-pSecret", "-mem=AES256"}, {"empty.txt", "plain.txt", "secret.txt"}},
        // 7-Zip's AES has no check value: a wrong password shows as data the decoder refuses, a
        // header that is none, or files whose CRC does not match (stored data).
        PasswordCase{"SevenZipData", "data.7z", {"-pSecret"}, {"empty.txt", "plain.txt", "secret.txt"}},
        PasswordCase{"SevenZipNamesToo", "names.7z", {"-pSecret", "-mhe=on"}, {"empty.txt", "plain.txt", "secret.txt"}},
        PasswordCase{
            "SevenZipSolidFolders", "folders.7z", {"-pSecret", "-ms=1f"}, {"empty.txt", "plain.txt", "secret.txt"}},
        PasswordCase{
            "SevenZipStored", "stored.7z", {"-pSecret", "-mx0", "-mhe=on"}, {"empty.txt", "plain.txt", "secret.txt"}},
        PasswordCase{"SevenZipBcjLzma2",
                     "bcj.7z",
                     {"-pSecret", "-mf=BCJ", "-m0=LZMA2"},
                     {"empty.txt", "plain.txt", "secret.txt"}},
        // An AES coder on each of BCJ2's four streams.
        PasswordCase{
            "SevenZipBcj2", "bcj2.7z", {"-pSecret", "-mf=BCJ2", "-mhe=on"}, {"empty.txt", "plain.txt", "secret.txt"}},
        PasswordCase{"SevenZipArm64", "arm64.7z", {"-pSecret", "-mf=ARM64"}, {"empty.txt", "plain.txt", "secret.txt"}},
        PasswordCase{"SevenZipPpmd", "ppmd.7z", {"-pSecret", "-m0=PPMd"}, {"empty.txt", "plain.txt", "secret.txt"}},
        // BCJ and LZMA2 with encrypted names and a Chinese password (data/7z/make_7z_fixtures.sh).
        PasswordCase{"SevenZipChinesePassword",
                     "7z/aes_chinese_password.7z",
                     {},
                     {"notes.txt", "program.bin"},
                     "program.bin",
                     fixtureProgramBytes(),
                     "密码"},
        // A plain file, an encrypted one and another plain one.
        PasswordCase{"Rar5SomeFilesEncrypted",
                     "rar5/encrypted.rar",
                     {},
                     {"docs/", "docs/readme.txt", "hello.txt", "secret.txt"}},
        PasswordCase{"Rar5NamesEncrypted", "rar5/headers.rar", {}, {"hello.txt"}, "hello.txt", "Hello, RAR 5!\n"}),
    [](const ::testing::TestParamInfo<PasswordCase>& info) { return info.param.title; });

// Whether a zip's encrypted files open is known before its plain files are written: 64 MB of plain
// data with 8 MB of room would otherwise end the run for lack of space (or write and remove it all
// for each password tried) before the encrypted file says that a password is needed.
struct PlainDataFirstCase {
    const char* title;
    std::vector<std::string> encryption;  // 7-Zip's switches for the encrypted file
    std::optional<std::string> password;
    int exitCode;
    const char* said;
};

void PrintTo(const PlainDataFirstCase& c, std::ostream* out)
{
    *out << c.title;
}

class ArchiverPasswordsBeforePlainData : public ::testing::TestWithParam<PlainDataFirstCase> {};

TEST_P(ArchiverPasswordsBeforePlainData, AreCheckedBeforeAnythingIsWritten)
{
    const PlainDataFirstCase& c = GetParam();
    TemporaryFolder work;
    fs::create_directories(work / "src");
    writeFile(work / "src/plain.bin", std::string(64 << 20, '\0'));
    make7z(work.path(), "mixed.zip", {"-tzip"});
    fs::remove(work / "src/plain.bin");
    writeFile(work / "src/secret.txt", std::string(100000, 's'));
    std::vector<std::string> encrypted = {"-tzip", "-pSecret"};
    encrypted.insert(encrypted.end(), c.encryption.begin(), c.encryption.end());
    make7z(work.path(), "mixed.zip", encrypted);
    const std::string room = std::to_string(availableBytes(work.path()) - (8 << 20));
    ::setenv("AUTOEXTRACT_ARCHIVER_SPACE_RESERVE", room.c_str(), 1);

    std::vector<std::string> arguments{"x", "-ibck", "-or", "-er"};
    if (c.password)
        arguments.push_back("-p");
    arguments.insert(arguments.end(), {"mixed.zip", "out/"});
    const RunResult result = runArchiverWithInput(arguments, work.path(), c.password.value_or("") + "\n");
    ::unsetenv("AUTOEXTRACT_ARCHIVER_SPACE_RESERVE");

    EXPECT_EQ(result.exitCode, c.exitCode) << result.standardError;
    EXPECT_NE(result.standardError.find(c.said), std::string::npos) << result.standardError;
    EXPECT_EQ(listTree(work / "out"), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ArchiverPasswordsBeforePlainData,
    ::testing::Values(
        PlainDataFirstCase{"ZipCryptoWithout", {"-mem=ZipCrypto"}, std::nullopt, 11, "a password is needed"},
        PlainDataFirstCase{"ZipCryptoWrong", {"-mem=ZipCrypto"}, "not it", 12, "the password is wrong"},
        PlainDataFirstCase{"AesWithout", {"-mem=AES256"}, std::nullopt, 11, "a password is needed"},
        PlainDataFirstCase{"AesWrong", {"-mem=AES256"}, "not it", 12, "the password is wrong"},
        // The right one lets the run go on to the plain data, which then does not fit.
        PlainDataFirstCase{"AesRight", {"-mem=AES256"}, "Secret", 5, "not enough free space"}),
    [](const ::testing::TestParamInfo<PlainDataFirstCase>& info) { return info.param.title; });

// The same for RAR, whose fixture holds a plain file before its encrypted one: with every write to
// a file failing as on a full disk, a run that wrote the plain file first would end with exit 5.
TEST(ArchiverPasswordsBeforePlainData, RarIsCheckedBeforeAnythingIsWritten)
{
    TemporaryFolder work;
    const std::string archive = (fs::path(ARCHIVER_TEST_DATA_DIR) / "rar5/encrypted.rar").string();
    // For the archiver only: this process is started already. A sanitizer's run-time, loaded after
    // the shim, is told not to mind.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string oldAsan = asan ? asan : "";
    ::setenv("LD_PRELOAD", AUTOEXTRACT_FULL_DISK_SHIM, 1);
    ::setenv("AUTOEXTRACT_TEST_FULL_AFTER_BYTES", "0", 1);
    const std::string newAsan = (oldAsan.empty() ? std::string() : oldAsan + ":") + "verify_asan_link_order=0";
    ::setenv("ASAN_OPTIONS", newAsan.c_str(), 1);
    struct Try {
        std::optional<std::string> password;
        int exitCode;
    };
    for (const Try& attempt : {Try{std::nullopt, 11}, Try{"wrong", 12}, Try{"Secret", 5}}) {
        std::vector<std::string> arguments{"x", "-ibck"};
        if (attempt.password)
            arguments.push_back("-p");
        arguments.insert(arguments.end(), {archive, "out/"});
        const RunResult result = runArchiverWithInput(arguments, work.path(), attempt.password.value_or("") + "\n");
        EXPECT_EQ(result.exitCode, attempt.exitCode) << attempt.password.value_or("(none)") << result.standardError;
        EXPECT_EQ(listTree(work / "out"), std::vector<std::string>{});
    }
    ::unsetenv("LD_PRELOAD");
    ::unsetenv("AUTOEXTRACT_TEST_FULL_AFTER_BYTES");
    if (asan)
        ::setenv("ASAN_OPTIONS", oldAsan.c_str(), 1);
    else
        ::unsetenv("ASAN_OPTIONS");
}

// A 7z with a plain header whose AES coder's first property byte is firstByte.
std::string sevenZipWithAesProperty(const fs::path& work, unsigned char firstByte)
{
    return editedSevenZip(work, {"-pSecret", "-mhc=off"}, [firstByte](std::string& bytes) {
        const std::string aesCoder("\x24\x06\xF1\x07\x01", 5);  // id size 4, with properties
        const std::size_t coder = bytes.find(aesCoder);
        if (coder != std::string::npos)
            bytes[coder + aesCoder.size() + 1] = static_cast<char>(firstByte);  // after the size byte
    });
}

// 7-Zip's AES key takes 2^N rounds of SHA-256, N from the archive: more than 2^24 is refused at once
// as damage (never minutes of work per password tried), as are properties that do not add up.
TEST(ArchiverPasswords, SevenZipKeysAskingForAbsurdWorkAreRefused)
{
    struct Case {
        const char* title;
        unsigned char firstByte;  // bits 0-5: the power of two; bits 6-7: a byte more of salt / IV
        const char* said;
    };
    for (const Case& c : {Case{"2^25 rounds", 25 | 0x40, "more than the 2^24 allowed"},
                          Case{"2^62 rounds", 62 | 0x40, "more than the 2^24 allowed"},
                          Case{"more salt than the properties hold", 19 | 0xC0, "Malformed 7-Zip AES"}}) {
        TemporaryFolder work;
        fs::create_directories(work / "src");
        writeFile(work / "src/secret.txt", "top secret\n");
        const std::string archive = sevenZipWithAesProperty(work.path(), c.firstByte);
        ASSERT_FALSE(archive.empty()) << c.title;
        writeFile(work / "hostile.7z", archive);
        const RunResult result = runArchiverWithInput({"x", "-p", "hostile.7z", "out/"}, work.path(), "Secret\n");
        EXPECT_EQ(result.exitCode, 2) << c.title << result.standardError;
        EXPECT_NE(result.standardError.find(c.said), std::string::npos) << c.title << result.standardError;
        EXPECT_EQ(listTree(work / "out"), std::vector<std::string>{}) << c.title;
    }
}

// The same archive with its usual 2^19 rounds opens: the test above changes only that byte.
TEST(ArchiverPasswords, SevenZipWithRewrittenPropertiesStillOpens)
{
    TemporaryFolder work;
    fs::create_directories(work / "src");
    writeFile(work / "src/secret.txt", "top secret\n");
    writeFile(work / "usual.7z", sevenZipWithAesProperty(work.path(), 19 | 0x40));
    const RunResult result = runArchiverWithInput({"x", "-p", "usual.7z", "out/"}, work.path(), "Secret\n");
    EXPECT_EQ(result.exitCode, 0) << result.standardError;
    EXPECT_EQ(readFile(work / "out/secret.txt"), "top secret\n");
}

// A password is read only from standard input: a command line can be read by every user.
TEST(ArchiverPasswords, AreNeverTakenFromTheCommandLineAndMustComeOnInput)
{
    TemporaryFolder work;
    const std::string archive = (fs::path(ARCHIVER_TEST_DATA_DIR) / "rar5/headers.rar").string();
    const RunResult onCommandLine = runArchiver({"x", "-pSecret", archive, "out/"}, work.path());
    EXPECT_EQ(onCommandLine.exitCode, 7) << onCommandLine.standardError;
    EXPECT_NE(onCommandLine.standardError.find("standard input"), std::string::npos) << onCommandLine.standardError;
    EXPECT_EQ(onCommandLine.standardError.find("Secret"), std::string::npos) << onCommandLine.standardError;

    for (const std::string& input : std::vector<std::string>{"", "\n", std::string(5000, 'x') + "\n"}) {
        const RunResult noPassword = runArchiverWithInput({"x", "-p", archive, "out/"}, work.path(), input);
        EXPECT_EQ(noPassword.exitCode, 7) << input.size() << noPassword.standardError;
    }
    EXPECT_FALSE(fs::exists(work / "out"));

    // A Windows line end is not part of the password.
    const RunResult crlf = runArchiverWithInput({"x", "-p", archive, "out/"}, work.path(), "Secret\r\n");
    EXPECT_EQ(crlf.exitCode, 0) << crlf.standardError;
    EXPECT_EQ(readFile(work / "out/hello.txt").empty(), false);
}

}  // namespace

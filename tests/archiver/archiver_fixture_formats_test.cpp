// Compression methods and filters that libarchive's writer cannot make, from fixtures made by
// other archivers (data/zip/make_zip_fixtures.py, data/7z/make_7z_fixtures.sh) or put together by
// hand (data/7z/make_hand_7z_fixtures.py).

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>

#include "archiver_test_support.h"

namespace {

using namespace archiver_test;

fs::path fixture(const std::string& name)
{
    return fs::path(ARCHIVER_TEST_DATA_DIR) / name;
}

std::string zipFixtureText(const std::string& name)
{
    std::string text;
    for (int n = 0; n < 60; ++n)
        text += name + " line " + std::to_string(n) + ": the quick brown fox jumps over the lazy dog\n";
    return text;
}

TEST(ArchiverFixtureFormats, ZipWithEveryCompressionMethod)
{
    TemporaryFolder work;
    const RunResult result =
        runArchiver({"x", "-ibck", "-or", "-er", fixture("zip/methods.zip").string(), "out/"}, work.path());
    ASSERT_EQ(result.exitCode, 0) << result.standardError;
    const std::vector<std::string> names{"bzip2.txt", "deflate.txt", "lzma.txt", "stored.txt", "xz.txt", "zstd.txt"};
    EXPECT_EQ(listTree(work / "out"), names);
    for (const auto& name : names) {
        EXPECT_EQ(readFile(work / "out" / name), zipFixtureText(name)) << name;
        EXPECT_EQ(permissionsOf(work / "out" / name), 0644u) << name;
    }
}

class ArchiverSevenZipFilters : public ::testing::TestWithParam<std::string> {};

TEST_P(ArchiverSevenZipFilters, AreUndone)
{
    TemporaryFolder work;
    const RunResult result =
        runArchiver({"x", "-ibck", "-or", "-er", fixture("7z/" + GetParam()).string(), "out/"}, work.path());
    ASSERT_EQ(result.exitCode, 0) << result.standardError;
    EXPECT_EQ(listTree(work / "out"), (std::vector<std::string>{"notes.txt", "program.bin"}));
    EXPECT_TRUE(readFile(work / "out/program.bin") == fixtureProgramBytes());
    EXPECT_EQ(readFile(work / "out/notes.txt"), fixtureNotesText());
    struct stat status {};
    ASSERT_EQ(::stat((work / "out/notes.txt").c_str(), &status), 0);
    EXPECT_EQ(status.st_mtime, 1614834367);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ArchiverSevenZipFilters,
                         ::testing::Values("bcj.7z", "bcj2.7z", "delta.7z", "folders.7z"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             return info.param.substr(0, info.param.find('.'));
                         });

// What newer 7-Zip versions and the 7-Zip forks write: the ARM64 filter (coder 0A) and the zstd
// coder (04 F7 11 01). libarchive 3.6.2 stops at both ("Unexpected codec ID: a", "Unknown codec ID:
// 4f71101"). ARM64 + LZMA2 is undone by liblzma, ARM64 + zstd by libarchive's own ARM64 decoder.

// The program the fixtures carry: per step a BL, an ADRP (every eighth one out of the filter's
// range), an ADD and a NOP, little-endian.
std::string arm64ProgramBytes()
{
    std::string bytes;
    auto put = [&bytes](std::uint32_t word) {
        for (int shift = 0; shift < 32; shift += 8)
            bytes += static_cast<char>((word >> shift) & 0xFF);
    };
    for (std::uint32_t n = 0; n < 1024; ++n) {
        const std::uint32_t reg = n % 29;
        put(0x94000000u | ((n * 7919u * 3u) & 0x03FFFFFFu));
        const std::int32_t page = n % 8 == 0 ? static_cast<std::int32_t>(0x40000 + n)
                                             : static_cast<std::int32_t>((n * 37) % 0x40000) - 0x20000;
        const auto bits = static_cast<std::uint32_t>(page);
        put(0x90000000u | ((bits & 3u) << 29) | (((bits >> 2) & 0x7FFFFu) << 5) | reg);
        put(0x91000000u | ((n & 0xFFFu) << 10) | (reg << 5) | reg);
        put(0xD503201Fu);
    }
    return bytes;
}

class ArchiverSevenZipNewerCoders : public ::testing::TestWithParam<std::string> {};

TEST_P(ArchiverSevenZipNewerCoders, AreDecoded)
{
    TemporaryFolder work;
    const RunResult result =
        runArchiver({"x", "-ibck", "-or", "-er", fixture("7z/" + GetParam()).string(), "out/"}, work.path());
    ASSERT_EQ(result.exitCode, 0) << result.standardError;
    EXPECT_EQ(result.standardError, "");
    EXPECT_EQ(listTree(work / "out"), (std::vector<std::string>{"notes.txt", "program.bin"}));
    EXPECT_TRUE(readFile(work / "out/program.bin") == arm64ProgramBytes()) << "the filter was not undone";
    EXPECT_EQ(readFile(work / "out/notes.txt"), fixtureNotesText());
    for (const char* name : {"notes.txt", "program.bin"}) {
        struct stat status {};
        ASSERT_EQ(::stat((work / "out" / name).c_str(), &status), 0) << name;
        EXPECT_EQ(status.st_mtime, 1614834367) << name;
        EXPECT_EQ(permissionsOf(work / "out" / name), 0644u) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ArchiverSevenZipNewerCoders,
                         ::testing::Values("arm64_lzma2.7z", "arm64_zstd.7z", "zstd.7z"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             return info.param.substr(0, info.param.find('.'));
                         });

// A 7z made on Windows carries no mode; libarchive then says 0666 (folders 0777). Those are taken
// as "no mode", so the files are not left writable by everybody.
TEST(ArchiverFixtureFormats, SevenZipDefaultModesAreNotKeptAsTheyAre)
{
    TemporaryFolder work;
    writeArchive(work / "a.7z", "7zip", "", {folder("d", 0777), file("d/f.txt", "f", 0666), file("g.txt", "g", 0640)});
    const mode_t mask = ::umask(0);
    ::umask(mask);
    const RunResult result = runArchiver({"x", "a.7z", "out/"}, work.path());
    ASSERT_EQ(result.exitCode, 0) << result.standardError;
    EXPECT_EQ(permissionsOf(work / "out/d/f.txt"), (0666 & ~mask) | 0600);
    EXPECT_EQ(permissionsOf(work / "out/d"), (0777 & ~mask) | 0700);
    EXPECT_EQ(permissionsOf(work / "out/g.txt"), 0640u);
}

}  // namespace

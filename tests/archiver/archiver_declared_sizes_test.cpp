// What an archive declares beyond what it holds, or beyond what any system can hold, is refused
// without spending the time or memory the declaration asks for: a zisofs file whose block pointers
// or data end before its stated size, a 7z link whose target no path can hold, a 7z header that
// declares millions of entries. The memory ones run the archiver with little memory: an archiver
// that took what was declared would end out of memory instead of refusing it.

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <functional>
#include <ostream>

#include "archiver_test_support.h"

namespace {

using namespace archiver_test;

// Far less than runArchiver's 120 s: each refusal comes before the declared data is made.
constexpr int secondsAllowed = 20;
// Much less than any of the declarations below would take, and enough for the archiver's own work.
constexpr long memoryAllowed = 96L << 20;

std::string_view bytesOf(const std::string& text, std::size_t at, std::size_t length)
{
    return std::string_view(text).substr(at, length);
}

void putLittle32(std::string& bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::string little32(std::uint32_t value)
{
    std::string bytes(4, '\0');
    putLittle32(bytes, 0, value);
    return bytes;
}

// ECMA-119 both-byte-order field: little-endian, then big-endian.
std::string both32(std::uint32_t value)
{
    std::string bytes = little32(value);
    for (int i = 3; i >= 0; --i)
        bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    return bytes;
}

// Replaces every occurrence of from (at least one) with to, which has the same length.
void replaceAll(std::string& bytes, const std::string& from, const std::string& to)
{
    std::size_t count = 0;
    for (std::size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + 1), ++count)
        bytes.replace(at, to.size(), to);
    if (count == 0)
        throw std::runtime_error("the image holds no such bytes to patch");
}

// --- 1. zisofs files that end before their stated size --------------------------------------------

const std::string zisofsMagic("\x37\xE4\x53\x96\xC9\xDB\xD6\x07", 8);
constexpr std::size_t isoBlock = 2048;

// One block of zisofs (32 KiB): its data, pointers included, takes a few KB of the image.
const std::string compressedText = sampleText(30000, 777);
// Blocks of zeros at the end: zisofs stores them as no data at all, only two equal pointers.
const std::string textThenZeros = sampleText(70000, 777) + std::string(200000, '\0');

std::vector<ArchiveItem> zisofsItems()
{
    return {file("text.txt", compressedText), file("zeros.bin", textThenZeros), file("plain.txt", "plain\n")};
}

// Where the zisofs data of a file of size bytes starts in the image (its header states the size).
std::size_t zisofsData(const std::string& image, std::uint32_t size)
{
    const std::size_t at = image.find(zisofsMagic + little32(size));
    if (at == std::string::npos || at % isoBlock != 0)
        throw std::runtime_error("no zisofs file of " + std::to_string(size) + " bytes in the image");
    return at;
}

// The file states 100 MiB, in its zisofs header and in its Rock Ridge ZF entry: its block pointer
// table would be 12,804 bytes, and the file's data on the disc ends long before that.
void pointerTableEndsEarly(std::string& image)
{
    const auto size = static_cast<std::uint32_t>(compressedText.size());
    const std::uint32_t stated = 100u << 20;
    putLittle32(image, zisofsData(image, size) + 8, stated);
    // ZF: "ZF", length 16, version 1, "pz", header size / 4, log2 of the block size, then the size.
    const std::size_t zf = image.find(std::string("ZF\x10\x01pz", 6));
    if (zf == std::string::npos || bytesOf(image, zf + 8, 8) != both32(size))
        throw std::runtime_error("no ZF entry for the file");
    replaceAll(image, std::string("ZF\x10\x01pz", 6) + image.substr(zf + 6, 2) + both32(size),
               std::string("ZF\x10\x01pz", 6) + image.substr(zf + 6, 2) + both32(stated));
}

// The file's records give it 1,000 bytes less than its blocks hold: the data of its last block
// is cut.
void dataEndsEarly(std::string& image)
{
    const std::size_t data = zisofsData(image, static_cast<std::uint32_t>(compressedText.size()));
    const auto block = static_cast<std::uint32_t>(data / isoBlock);
    // The last pointer is where the data ends, its length on the disc.
    const std::uint32_t blocks = static_cast<std::uint32_t>((compressedText.size() + 32767) / 32768);
    const std::uint32_t stored = static_cast<std::uint8_t>(image[data + 16 + 4 * blocks]) |
                                 static_cast<std::uint8_t>(image[data + 17 + 4 * blocks]) << 8 |
                                 static_cast<std::uint8_t>(image[data + 18 + 4 * blocks]) << 16;
    replaceAll(image, both32(block) + both32(stored), both32(block) + both32(stored - 1000));
}

struct ZisofsCase {
    std::string label;
    std::function<void(std::string&)> patch;
};

void PrintTo(const ZisofsCase& c, std::ostream* out)
{
    *out << c.label;
}

class ArchiverShortZisofs : public ::testing::TestWithParam<ZisofsCase> {};

// The image the cases patch, unpatched: both files are stored as zisofs, and the blocks of zeros
// that end one of them come out as zeros.
TEST(ArchiverShortZisofs, TheUnpatchedImageIsExtractedWhole)
{
    TemporaryFolder work;
    writeArchive(work / "disc.iso", "iso9660", "zisofs", zisofsItems());
    const std::string image = readFile(work / "disc.iso");
    EXPECT_NO_THROW(zisofsData(image, static_cast<std::uint32_t>(compressedText.size())));
    EXPECT_NO_THROW(zisofsData(image, static_cast<std::uint32_t>(textThenZeros.size())));

    const RunResult result = runArchiver({"x", "-ibck", "-or", "-er", "disc.iso", "out/"}, work.path());
    EXPECT_EQ(result.exitCode, 0) << result.standardError;
    // Compared as a whole: the bytes would fill the screen.
    EXPECT_TRUE(readFile(work / "out/text.txt") == compressedText);
    EXPECT_TRUE(readFile(work / "out/zeros.bin") == textThenZeros);
    EXPECT_EQ(readFile(work / "out/plain.txt"), "plain\n");
}

// The file was padded with zeros to its stated size and the run ended with 0; it is damage.
TEST_P(ArchiverShortZisofs, IsDamageAndNotKept)
{
    TemporaryFolder work;
    writeArchive(work / "disc.iso", "iso9660", "zisofs", zisofsItems());
    std::string image = readFile(work / "disc.iso");
    GetParam().patch(image);
    writeFile(work / "short.iso", image);

    const pid_t pid = startArchiver(
        {"x", "-ibck", "-or", "-er", (work / "short.iso").string(), (work / "out").string() + "/"}, work / "stderr");
    ASSERT_GT(pid, 0);
    RunResult result;
    ASSERT_NO_THROW(result = waitForArchiver(pid, work / "stderr", secondsAllowed))
        << "still running after " << secondsAllowed << " s";
    EXPECT_EQ(result.exitCode, 3) << result.standardError;
    EXPECT_NE(result.standardError.find("text.txt"), std::string::npos) << result.standardError;
    EXPECT_EQ(listTree(work / "out"), (std::vector<std::string>{"plain.txt", "zeros.bin"}));
    EXPECT_TRUE(readFile(work / "out/zeros.bin") == textThenZeros);
}

INSTANTIATE_TEST_SUITE_P(Table, ArchiverShortZisofs,
                         ::testing::Values(ZisofsCase{"PointerTableEndsEarly", pointerTableEndsEarly},
                                           ZisofsCase{"DataEndsEarly", dataEndsEarly}),
                         [](const ::testing::TestParamInfo<ZisofsCase>& info) { return info.param.label; });

// --- 2. 7z links whose target no path can hold ----------------------------------------------------

// PATH_MAX, 4096 bytes with the terminating NUL: the longest target a link can have here.
constexpr std::size_t longestLinkTarget = 4095;

struct LinkCase {
    std::string label;
    std::size_t targetLength;
    bool made;
};

void PrintTo(const LinkCase& c, std::ostream* out)
{
    *out << c.label;
}

class ArchiverLongLinkTarget : public ::testing::TestWithParam<LinkCase> {};

// A link the system cannot make is skipped with a warning before its target is read (a 7z of a
// few hundred KB holds a target of hundreds of MB, all of which was read into memory); the rest of
// the archive is extracted.
TEST_P(ArchiverLongLinkTarget, IsSkippedUnreadOrMade)
{
    const LinkCase& c = GetParam();
    TemporaryFolder work;
    const std::string target(c.targetLength, 't');
    writeArchive(
        work / "links.7z", "7zip", "",
        {file("a.txt", "a\n"), symbolicLink("long", target), symbolicLink("short", "a.txt"), file("z.txt", "z\n")});
    const RunResult result =
        runArchiverWithMemoryLimit({"x", "-ibck", "-or", "-er", "links.7z", "out/"}, work.path(), memoryAllowed);
    std::vector<std::string> expected{"a.txt", "short -> a.txt", "z.txt"};
    if (c.made) {
        EXPECT_EQ(result.exitCode, 0) << result.standardError;
        expected.insert(expected.begin() + 1, "long -> " + target);
    } else {
        EXPECT_EQ(result.exitCode, 1) << result.standardError;
        EXPECT_NE(
            result.standardError.find("\"long\": Symbolic link target of " + std::to_string(c.targetLength) + " bytes"),
            std::string::npos)
            << result.standardError;
    }
    EXPECT_EQ(listTree(work / "out"), expected);
}

INSTANTIATE_TEST_SUITE_P(Table, ArchiverLongLinkTarget,
                         ::testing::Values(LinkCase{"TheLongestAPathHolds", longestLinkTarget, true},
                                           LinkCase{"OneByteMore", longestLinkTarget + 1, false},
                                           LinkCase{"TensOfMegabytes", std::size_t{64} << 20, false}),
                         [](const ::testing::TestParamInfo<LinkCase>& info) { return info.param.label; });

// --- 3. 7z headers declaring millions of entries --------------------------------------------------

// A 7z number: a first byte whose leading ones count the bytes that follow (little-endian), its
// other bits the number's highest ones.
std::string sevenZipNumber(std::uint64_t value)
{
    int extra = 0;
    while (extra < 8 && value >= (std::uint64_t{1} << (7 * (extra + 1))))
        ++extra;
    std::string bytes;
    const auto high = static_cast<unsigned>(extra < 8 ? value >> (8 * extra) : 0);
    bytes += static_cast<char>(((0xFF00u >> extra) & 0xFF) | high);
    for (int i = 0; i < extra; ++i)
        bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    return bytes;
}

// A 7z of packed (the packed streams) and a plain header, nextHeader; the start header's
// checksums are right.
std::string sevenZipWithHeader(const std::string& nextHeader, const std::string& packed = "")
{
    const auto crc = [](const std::string& bytes) {
        return static_cast<std::uint32_t>(
            ::crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
    };
    std::string start = little32(static_cast<std::uint32_t>(packed.size())) + little32(0);  // after the streams
    start += little32(static_cast<std::uint32_t>(nextHeader.size())) + little32(0);
    start += little32(crc(nextHeader));
    return std::string("7z\xBC\xAF\x27\x1C\x00\x04", 8) + little32(crc(start)) + start + packed + nextHeader;
}

// kHeader, kFilesInfo with the count, no properties (kEnd), kEnd.
std::string sevenZipDeclaringFiles(std::uint64_t files)
{
    return sevenZipWithHeader(std::string("\x01\x05", 2) + sevenZipNumber(files) + std::string("\x00\x00", 2));
}

// kHeader, kMainStreamsInfo: one packed stream of one byte, one folder of one copy coder, and
// that folder split into streams (its unpacked byte is said to hold them all); then kEnd.
std::string sevenZipDeclaringStreams(std::uint64_t streams)
{
    std::string header("\x01\x04", 2);
    header += std::string("\x06\x00\x01\x09\x01\x00", 6);                   // kPackInfo
    header += std::string("\x07\x0B\x01\x00\x01\x01\x00\x0C\x01\x00", 10);  // kUnPackInfo
    header += std::string("\x08\x0D", 2) + sevenZipNumber(streams) + std::string("\x00\x00\x00", 3);
    return sevenZipWithHeader(header, "x");
}

struct EntriesCase {
    std::string label;
    std::function<std::string()> make;
    std::uint64_t declared;
};

void PrintTo(const EntriesCase& c, std::ostream* out)
{
    *out << c.label;
}

class ArchiverTooManyEntries : public ::testing::TestWithParam<EntriesCase> {};

TEST(ArchiverTooManyEntries, NumbersAreWrittenAs7zReadsThem)
{
    EXPECT_EQ(sevenZipNumber(0x7F), "\x7F");
    EXPECT_EQ(sevenZipNumber(0x80), std::string("\x80\x80", 2));
    EXPECT_EQ(sevenZipNumber(10'000'000), std::string("\xE0\x80\x96\x98", 4));
}

// Refused as damaged before anything is allocated for the entries: 10 million of them took 912 MB
// and ten seconds.
TEST_P(ArchiverTooManyEntries, AreRefusedBeforeTheyAreAllocated)
{
    TemporaryFolder work;
    writeFile(work / "many.7z", GetParam().make());
    const RunResult result =
        runArchiverWithMemoryLimit({"x", "-ibck", "-or", "-er", "many.7z", "out/"}, work.path(), memoryAllowed);
    EXPECT_EQ(result.exitCode, 2) << result.standardError;
    EXPECT_NE(result.standardError.find(std::to_string(GetParam().declared) + " entries, more than the 1000000"),
              std::string::npos)
        << result.standardError;
    EXPECT_NE(result.standardError.find("/autoextract-cause damaged"), std::string::npos) << result.standardError;
    EXPECT_EQ(listTree(work / "out"), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Table, ArchiverTooManyEntries,
    ::testing::Values(EntriesCase{"TenMillionFiles", [] { return sevenZipDeclaringFiles(10'000'000); }, 10'000'000},
                      EntriesCase{"OneFileTooMany", [] { return sevenZipDeclaringFiles(1'000'001); }, 1'000'001},
                      EntriesCase{"TenMillionStreams", [] { return sevenZipDeclaringStreams(10'000'000); },
                                  10'000'000}),
    [](const ::testing::TestParamInfo<EntriesCase>& info) { return info.param.label; });

}  // namespace

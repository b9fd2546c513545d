// The memory the pass lets the archiver use: how the ceiling is sized from the machine's memory, and
// an archive that needs more than the ceiling failing as "内存不足" with nothing left behind.

#include "extract/archiver_memory.h"
#include "extract_test_support.h"

#include <zlib.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

using namespace std::chrono_literals;

namespace {

using archiver_memory::gibibyte;

struct CeilingCase {
    std::uint64_t physicalMemory;
    std::uint64_t ceiling;
};

// Half the machine's memory, never below what the largest dictionaries need nor above what any
// archive the readers decode needs; an unknown size gets the least.
TEST(ArchiverMemoryCeiling, IsHalfTheMachinesMemoryWithinItsBounds)
{
    const CeilingCase cases[] = {
        {0, archiver_memory::least},   {2 * gibibyte, archiver_memory::least}, {8 * gibibyte, 4 * gibibyte},
        {12 * gibibyte, 6 * gibibyte}, {16 * gibibyte, 8 * gibibyte},          {64 * gibibyte, archiver_memory::most},
    };
    for (const CeilingCase& c : cases)
        EXPECT_EQ(archiver_memory::ceiling(c.physicalMemory), c.ceiling) << c.physicalMemory;
    EXPECT_GE(archiver_memory::least, 3 * gibibyte / 2 + gibibyte) << "room for a 1.5 GiB LZMA dictionary";
    EXPECT_LE(archiver_memory::least, archiver_memory::most);
}

std::uint32_t littleEndian32(const std::string& bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

void putLittleEndian32(std::string& bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>(value >> (8 * i) & 0xFF);
}

std::uint32_t crc32Of(const std::string& bytes, std::size_t at, std::size_t length)
{
    return static_cast<std::uint32_t>(
        ::crc32(0, reinterpret_cast<const Bytef*>(bytes.data() + at), static_cast<uInt>(length)));
}

// A 7z of libarchive's writer (LZMA, plain header) whose LZMA coder now states dictionary bytes:
// a decoder allocates its whole dictionary before the first byte, whatever the data's size.
std::string withDictionary(std::string sevenZip, std::uint32_t dictionary)
{
    // The coder: flags (an ID of 3 bytes, with properties), LZMA's ID, 5 bytes of properties
    // (lc/lp/pb, then the dictionary's size).
    const std::string lzmaCoder("\x23\x03\x01\x01\x05", 5);
    const std::size_t coder = sevenZip.find(lzmaCoder);
    if (coder == std::string::npos)
        throw std::runtime_error("no LZMA coder in a plain header");
    putLittleEndian32(sevenZip, coder + lzmaCoder.size() + 1, dictionary);
    // The start header: the next header's offset (after these 32 bytes), size and CRC-32.
    const std::size_t header = 32 + littleEndian32(sevenZip, 12);
    putLittleEndian32(sevenZip, 28, crc32Of(sevenZip, header, littleEndian32(sevenZip, 20)));
    putLittleEndian32(sevenZip, 8, crc32Of(sevenZip, 12, 20));
    return sevenZip;
}

// Why an archiver under a memory limit cannot run here, or nothing when it can.
std::optional<std::string> limitedArchiverCannotRun()
{
#if defined(__SANITIZE_ADDRESS__)
    return "the archiver is built with AddressSanitizer, which no memory limit lets start";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return "the archiver is built with AddressSanitizer, which no memory limit lets start";
#endif
#endif
    return std::nullopt;
}

class ExtractUnderMemoryCeiling : public ExtractInFolderTest {};

// A 7z stating a 1 GiB dictionary for a few bytes of data: under a ceiling of 256 MiB the
// archiver's decoder cannot have it and the archive fails as "内存不足", filed, with nothing
// extracted and no staging folder left; with the machine's own ceiling it is extracted.
TEST_F(ExtractUnderMemoryCeiling, AnArchiveNeedingMoreFailsAsOutOfMemoryAndLeavesNothing)
{
    if (const std::optional<std::string> why = limitedArchiverCannotRun())
        GTEST_SKIP() << *why;
    const std::string archive =
        withDictionary(archiveBytes(ArchiveKind::sevenZip, {{"big.txt", "what a dictionary\n"}}), 1u << 30);

    ExtractionTiming limited;
    limited.settleTime = 0ms;
    limited.archiverMemoryLimit = std::uint64_t{256} << 20;
    AutoExtractSession extractor{window.sink(), nullptr, asBlock(testBundle()), limited};
    start(extractor);
    writeFile(folder.path() + "/big.7z", archive);
    extractor.runExtractionPass();
    const std::vector<ExtractionRecord> records = extractor.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_FALSE(records[0].extracted);
    EXPECT_EQ(reasonText(records[0].reason), "内存不足");
    EXPECT_EQ(topLevelNames(folder.path()), (std::set<std::string>{storageFolderName, toolFolderName}));
    extractor.close();

    TemporaryFolder other;
    ExtractionTiming machines;
    machines.settleTime = 0ms;
    AutoExtractSession unlimited{window.sink(), nullptr, asBlock(testBundle()), machines};
    ASSERT_EQ(unlimited.start(other.path()).kind, StartOutcome::Kind::started);
    writeFile(other.path() + "/big.7z", archive);
    unlimited.runExtractionPass();
    ASSERT_EQ(unlimited.records().size(), 1u);
    EXPECT_TRUE(unlimited.records()[0].extracted);
    EXPECT_EQ(readFile(other.path() + "/big.txt"), "what a dictionary\n");
    unlimited.close();
}

}  // namespace

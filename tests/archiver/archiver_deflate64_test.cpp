// Zip entries compressed with Deflate64 (method 9), as Windows Explorer writes them for large
// files; neither zlib nor libarchive reads it, the archiver decodes it itself. The zips are made
// here by 7-Zip (-mm=Deflate64); without a 7-Zip that writes Deflate64 the tests are skipped.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <sstream>

#include "archiver_test_support.h"

namespace {

using namespace archiver_test;

// A 7-Zip on the PATH that lists Deflate64 among its codecs; empty when there is none.
std::string sevenZipWithDeflate64()
{
    static const std::string found = [] {
        const char* path = std::getenv("PATH");
        std::stringstream folders(path ? path : "/usr/bin:/bin");
        std::string folder;
        while (std::getline(folders, folder, ':')) {
            for (const char* name : {"7zz", "7z", "7za"}) {
                const std::string candidate = folder + "/" + name;
                if (::access(candidate.c_str(), X_OK) != 0)
                    continue;
                const RunResult codecs = runProgram(candidate, {"i"});
                if (codecs.exitCode == 0 && codecs.standardOutput.find("Deflate64") != std::string::npos)
                    return candidate;
            }
        }
        return std::string();
    }();
    return found;
}

// A 40 KiB random block eight times over: it compresses only through matches 40 KiB back, which
// plain Deflate's 32 KiB window cannot reach.
std::string farRepeats()
{
    const std::string block = randomBytes(40 * 1024, 1);
    std::string data;
    for (int i = 0; i < 8; ++i)
        data += block;
    return data;
}

// Words, numbers and random stretches: megabytes of it make many blocks of every kind.
std::string mixedData(std::size_t size, unsigned seed)
{
    std::mt19937 generator(seed);
    const char* words[] = {"archive ", "entry ", "window ", "folder ", "the ", "of ", "zip ", "\n", "64 "};
    std::string data;
    while (data.size() < size) {
        if (generator() % 50 == 0) {
            data += randomBytes(1 + generator() % 5000, generator());
        } else {
            for (int i = 0; i < 200; ++i)
                data += generator() % 3 == 0 ? std::to_string(generator() % 100000) + " " : words[generator() % 9];
        }
    }
    data.resize(size);
    return data;
}

std::uint32_t le32(const std::string& bytes, std::size_t at)
{
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

std::uint16_t le16(const std::string& bytes, std::size_t at)
{
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

// What the test needs of a zip's entries: method and where the compressed bytes lie.
struct ZipRecord {
    std::string name;
    unsigned method = 0;
    std::size_t dataStart = 0;
    std::size_t dataLength = 0;
};

std::vector<ZipRecord> zipRecords(const std::string& zip)
{
    std::vector<ZipRecord> records;
    const std::size_t end = zip.rfind(std::string("PK\x05\x06", 4));
    if (end == std::string::npos || end + 22 > zip.size())
        return records;
    std::size_t at = le32(zip, end + 16);
    for (unsigned i = 0; i < le16(zip, end + 10) && at + 46 <= zip.size(); ++i) {
        ZipRecord record;
        record.method = le16(zip, at + 10);
        record.dataLength = le32(zip, at + 20);
        record.name = zip.substr(at + 46, le16(zip, at + 28));
        const std::size_t local = le32(zip, at + 42);
        record.dataStart = local + 30 + le16(zip, local + 26) + le16(zip, local + 28);
        records.push_back(record);
        at += 46 + le16(zip, at + 28) + le16(zip, at + 30) + le16(zip, at + 32);
    }
    return records;
}

struct SourceFile {
    std::string name;
    std::string data;
    unsigned method = 9;  // what 7-Zip makes of it: 9, or 0 (stored) for data that does not compress
};

// Writes files under work/src and packs them into work/<zipName> with 7-Zip's Deflate64.
void makeDeflate64Zip(const TemporaryFolder& work, const std::string& zipName, const std::vector<SourceFile>& files,
                      const std::vector<std::string>& extraSwitches = {})
{
    std::vector<std::string> arguments = {"a", "-tzip", "-mm=Deflate64", "-bso0", "-bsp0"};
    arguments.insert(arguments.end(), extraSwitches.begin(), extraSwitches.end());
    arguments.push_back("../" + zipName);
    for (const SourceFile& source : files) {
        fs::create_directories((work / "src" / source.name).parent_path());
        writeFile(work / "src" / source.name, source.data);
        arguments.push_back(source.name);
    }
    const RunResult packed = runProgram(sevenZipWithDeflate64(), arguments, work / "src");
    ASSERT_EQ(packed.exitCode, 0) << packed.standardError;
}

struct ZipCase {
    std::string label;
    std::vector<SourceFile> files;
};

void PrintTo(const ZipCase& c, std::ostream* out)
{
    *out << c.label;
}

class ArchiverDeflate64 : public ::testing::TestWithParam<ZipCase> {};

TEST_P(ArchiverDeflate64, ExtractsTheExactBytes)
{
    if (sevenZipWithDeflate64().empty())
        GTEST_SKIP() << "no 7-Zip that writes Deflate64 (7zz, 7z or 7za) on the PATH";
    const ZipCase& c = GetParam();
    TemporaryFolder work;
    makeDeflate64Zip(work, "archive.zip", c.files);
    // The entries have the methods expected: the data goes through the Deflate64 decoder.
    const std::vector<ZipRecord> records = zipRecords(readFile(work / "archive.zip"));
    ASSERT_EQ(records.size(), c.files.size());
    for (const SourceFile& source : c.files) {
        const auto record =
            std::find_if(records.begin(), records.end(), [&](const ZipRecord& r) { return r.name == source.name; });
        ASSERT_NE(record, records.end()) << source.name;
        ASSERT_EQ(record->method, source.method) << source.name;
    }

    const RunResult result = runArchiver({"x", "-ibck", "-or", "-er", "archive.zip", "out/"}, work.path());
    EXPECT_EQ(result.exitCode, 0) << result.standardError;
    EXPECT_EQ(result.standardError, "");
    std::vector<std::string> expectedTree;
    for (const SourceFile& source : c.files) {
        EXPECT_TRUE(readFile(work / "out" / source.name) == source.data) << source.name;
        for (fs::path part = fs::path(source.name).parent_path(); !part.empty(); part = part.parent_path())
            expectedTree.push_back(part.string() + "/");
        expectedTree.push_back(source.name);
    }
    std::sort(expectedTree.begin(), expectedTree.end());
    expectedTree.erase(std::unique(expectedTree.begin(), expectedTree.end()), expectedTree.end());
    EXPECT_EQ(listTree(work / "out"), expectedTree);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ArchiverDeflate64,
    ::testing::Values(
        ZipCase{"MatchesBeyond32KiB", {{"far.bin", farRepeats()}}},
        // Random bytes between text: the encoder writes stored blocks for them.
        ZipCase{"StoredBlocks", {{"mixed.bin", mixedData(30000, 7) + randomBytes(200000, 2) + mixedData(30000, 8)}}},
        // Random bytes alone: 7-Zip stores the entry (method 0) beside the Deflate64 one.
        ZipCase{"StoredEntry", {{"random.bin", randomBytes(100000, 9), 0}, {"text.txt", mixedData(100000, 10)}}},
        ZipCase{"OneBlock", {{"small.txt", "a small text, a small text, a small text of one block\n"}}},
        ZipCase{"ManyBlocksAndEntries",
                {{"docs/big.txt", mixedData(6 * 1024 * 1024, 3)},
                 {"docs/far.bin", farRepeats()},
                 {"top.txt", mixedData(300000, 4)}}}),
    [](const ::testing::TestParamInfo<ZipCase>& info) { return info.param.label; });

struct FlipCase {
    std::string label;
    unsigned perMille;  // where in the compressed data one byte is changed, in thousandths
};

void PrintTo(const FlipCase& c, std::ostream* out)
{
    *out << c.label;
}

class ArchiverDamagedDeflate64 : public ::testing::TestWithParam<FlipCase> {};

TEST_P(ArchiverDamagedDeflate64, IsReportedAndNotKept)
{
    if (sevenZipWithDeflate64().empty())
        GTEST_SKIP() << "no 7-Zip that writes Deflate64 (7zz, 7z or 7za) on the PATH";
    TemporaryFolder work;
    const std::string data = mixedData(400000, 5) + farRepeats();
    makeDeflate64Zip(work, "whole.zip", {{"f.bin", data}});
    std::string zip = readFile(work / "whole.zip");
    const std::vector<ZipRecord> records = zipRecords(zip);
    ASSERT_EQ(records.size(), 1u);
    ASSERT_EQ(records[0].method, 9u);
    ASSERT_GT(records[0].dataLength, 1000u);
    const std::size_t at = records[0].dataStart + records[0].dataLength * GetParam().perMille / 1000;
    zip[at] = static_cast<char>(zip[at] ^ 0x55);
    writeFile(work / "damaged.zip", zip);

    const RunResult result = runArchiver({"x", "-ibck", "-or", "-er", "damaged.zip", "out/"}, work.path());
    EXPECT_TRUE(result.exitCode == 3 || result.exitCode == 2)
        << "byte " << at << ": " << result.exitCode << " " << result.standardError;
    EXPECT_NE(result.standardError, "");
    // No file under that name, and no staging folder left behind.
    EXPECT_EQ(listTree(work / "out"), std::vector<std::string>{}) << "byte " << at;
}

INSTANTIATE_TEST_SUITE_P(Table, ArchiverDamagedDeflate64,
                         ::testing::Values(FlipCase{"FirstByte", 0}, FlipCase{"At300", 300}, FlipCase{"Half", 500},
                                           FlipCase{"At950", 950}),
                         [](const ::testing::TestParamInfo<FlipCase>& info) { return info.param.label; });

TEST(ArchiverDeflate64Encrypted, NeedsAPasswordAndKeepsNothing)
{
    if (sevenZipWithDeflate64().empty())
        GTEST_SKIP() << "no 7-Zip that writes Deflate64 (7zz, 7z or 7za) on the PATH";
    TemporaryFolder work;
    makeDeflate64Zip(work, "secret.zip", {{"secret.txt", mixedData(100000, 6)}}, {"-psecret", "-mem=ZipCrypto"});
    const std::vector<ZipRecord> records = zipRecords(readFile(work / "secret.zip"));
    ASSERT_EQ(records.size(), 1u);
    ASSERT_EQ(records[0].method, 9u);

    const RunResult result = runArchiver({"x", "-ibck", "-or", "-er", "secret.zip", "out/"}, work.path());
    EXPECT_EQ(result.exitCode, 11) << result.standardError;
    EXPECT_EQ(listTree(work / "out"), std::vector<std::string>{});
}

}  // namespace

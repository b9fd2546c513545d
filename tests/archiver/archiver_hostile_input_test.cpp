// Archives made to hurt: damaged compressed data is never kept as if whole, no image keeps the
// archiver running or writing without end, and zip entries that share their bytes (the layout of a
// zip bomb) are refused before anything is written.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>

#include "archiver_test_support.h"

namespace {

using namespace archiver_test;

// Every byte below root, files and folders, staging folders included.
std::uintmax_t bytesBelow(const fs::path& root)
{
    std::uintmax_t total = 0;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(root, error); it != fs::recursive_directory_iterator();
         it.increment(error)) {
        if (it->is_regular_file(error))
            total += it->file_size(error);
    }
    return total;
}

// --- 1. Damaged deflate data -------------------------------------------------------------------

struct FlipCase {
    std::string label;
    unsigned perMille;  // where in the compressed data the byte is flipped, in thousandths
};

void PrintTo(const FlipCase& c, std::ostream* out)
{
    *out << c.label;
}

std::string flipName(const ::testing::TestParamInfo<FlipCase>& info)
{
    return info.param.label;
}

class ArchiverDamagedDeflate : public ::testing::TestWithParam<FlipCase> {};

struct DeflatedZip {
    std::string bytes;
    std::size_t dataStart = 0;
    std::size_t dataLength = 0;
};

DeflatedZip deflatedZip(const std::string& text)
{
    const std::string compressed = deflateRaw(text);
    const RawZipEntry entry = rawZipEntry("f.txt", text, compressed, 8);
    DeflatedZip zip;
    zip.bytes = zipLocalHeader(entry);
    zip.dataStart = zip.bytes.size();
    zip.dataLength = compressed.size();
    zip.bytes += compressed;
    const auto directoryOffset = static_cast<std::uint32_t>(zip.bytes.size());
    zip.bytes += zipCentralDirectory({entry}, directoryOffset);
    return zip;
}

TEST(ArchiverDamagedDeflate, TheUndamagedZipIsExtracted)
{
    TemporaryFolder work;
    const std::string text = sampleText(20000);
    writeFile(work / "whole.zip", deflatedZip(text).bytes);
    const RunResult result = runArchiver({"x", "-ibck", "-or", "-er", "whole.zip", "out/"}, work.path());
    EXPECT_EQ(result.exitCode, 0) << result.standardError;
    EXPECT_EQ(readFile(work / "out/f.txt"), text);
}

TEST_P(ArchiverDamagedDeflate, IsReportedAndNotKept)
{
    TemporaryFolder work;
    const std::string text = sampleText(20000);
    DeflatedZip zip = deflatedZip(text);
    ASSERT_GT(zip.dataLength, 1000u);
    const std::size_t at = zip.dataStart + zip.dataLength * GetParam().perMille / 1000;
    zip.bytes[at] = static_cast<char>(zip.bytes[at] ^ 0x55);
    writeFile(work / "damaged.zip", zip.bytes);

    const RunResult result = runArchiver({"x", "-ibck", "-or", "-er", "damaged.zip", "out/"}, work.path());
    EXPECT_TRUE(result.exitCode == 3 || result.exitCode == 2)
        << "byte " << at << ": " << result.exitCode << " " << result.standardError;
    // Nothing under that name unless it is the whole file.
    if (pathExists(work / "out/f.txt")) {
        EXPECT_EQ(readFile(work / "out/f.txt"), text) << "byte " << at;
    }
    EXPECT_EQ(listTree(work / "out"), std::vector<std::string>{}) << "byte " << at;
}

// Before libarchive's warnings were heeded, flips at 125, 350, 500, 700, 800, 900 and 975 thousandths
// of this data left a file of the wrong size and content and exit code 0.
INSTANTIATE_TEST_SUITE_P(Table, ArchiverDamagedDeflate,
                         ::testing::Values(FlipCase{"FirstByte", 0}, FlipCase{"At125", 125}, FlipCase{"At350", 350},
                                           FlipCase{"At400", 400}, FlipCase{"Half", 500}, FlipCase{"At600", 600},
                                           FlipCase{"At700", 700}, FlipCase{"At800", 800}, FlipCase{"At900", 900},
                                           FlipCase{"At975", 975}),
                         flipName);

// Stored data has no stream that could break: only its CRC-32 tells it is damaged, and the CRC of
// the central directory and of the local header must agree with each other and with the data.
struct CrcCase {
    std::string label;
    bool flipData;        // a byte of the stored data changed
    bool centralDiffers;  // the central directory's CRC-32 changed
    bool localDiffers;    // the local header's CRC-32 changed
};

void PrintTo(const CrcCase& c, std::ostream* out)
{
    *out << c.label;
}

class ArchiverStoredCrc : public ::testing::TestWithParam<CrcCase> {};

TEST_P(ArchiverStoredCrc, DisagreementIsReportedAndTheFileNotKept)
{
    const CrcCase& c = GetParam();
    TemporaryFolder work;
    const std::string text = sampleText(20000);
    RawZipEntry local = rawZipEntry("f.txt", text, text, 0);
    RawZipEntry central = local;
    if (c.localDiffers)
        local.crc32 ^= 0x00010000u;
    if (c.centralDiffers)
        central.crc32 ^= 0x00000100u;
    std::string data = text;
    if (c.flipData)
        data[data.size() / 2] = static_cast<char>(data[data.size() / 2] ^ 0x20);
    std::string bytes = zipLocalHeader(local) + data;
    bytes += zipCentralDirectory({central}, static_cast<std::uint32_t>(bytes.size()));
    writeFile(work / "stored.zip", bytes);

    const RunResult result = runArchiver({"x", "-ibck", "-or", "-er", "stored.zip", "out/"}, work.path());
    if (!c.flipData && !c.centralDiffers && !c.localDiffers) {
        EXPECT_EQ(result.exitCode, 0) << result.standardError;
        EXPECT_EQ(readFile(work / "out/f.txt"), text);
        return;
    }
    EXPECT_TRUE(result.exitCode == 3 || result.exitCode == 2) << result.exitCode << " " << result.standardError;
    EXPECT_EQ(listTree(work / "out"), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Table, ArchiverStoredCrc,
                         ::testing::Values(CrcCase{"Whole", false, false, false},
                                           CrcCase{"DataFlipped", true, false, false},
                                           CrcCase{"CentralCrcDiffers", false, true, false},
                                           CrcCase{"LocalCrcDiffers", false, false, true},
                                           CrcCase{"BothCrcsDiffer", false, true, true}),
                         [](const ::testing::TestParamInfo<CrcCase>& info) { return info.param.label; });

// --- 2. ISO images that would never end ----------------------------------------------------------

constexpr std::size_t isoBlock = 2048;

std::uint32_t le32(const std::string& image, std::size_t at)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(image.data() + at);
    return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
}

// A both-byte-order field (ECMA-119 7.3.3): little-endian, then big-endian.
void putBoth32(std::string& image, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        image[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
        image[at + 7 - i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

struct DirectoryRecord {
    std::size_t offset = 0;     // in the image
    std::string identifier;     // as stored ("F.TXT;1")
    std::size_t systemUse = 0;  // where its System Use area starts, in the image
    std::size_t end = 0;        // the record's end, in the image
};

// The records of the folder whose record is at recordOffset (the primary root: 16 * 2048 + 156).
std::vector<DirectoryRecord> recordsOf(const std::string& image, std::size_t recordOffset)
{
    const std::size_t start = le32(image, recordOffset + 2) * isoBlock;
    const std::size_t size = le32(image, recordOffset + 10);
    std::vector<DirectoryRecord> records;
    for (std::size_t block = start; block < start + size; block += isoBlock) {
        for (std::size_t at = block; at < block + isoBlock && image[at] != 0;) {
            const auto length = static_cast<unsigned char>(image[at]);
            const auto nameLength = static_cast<unsigned char>(image[at + 32]);
            DirectoryRecord record;
            record.offset = at;
            record.identifier = image.substr(at + 33, nameLength);
            record.systemUse = at + 33 + nameLength + (nameLength % 2 == 0 ? 1 : 0);
            record.end = at + length;
            records.push_back(record);
            at += length;
        }
    }
    return records;
}

constexpr std::size_t primaryRoot = 16 * isoBlock + 156;

DirectoryRecord recordNamed(const std::vector<DirectoryRecord>& records, const std::string& prefix)
{
    for (const auto& record : records) {
        if (record.identifier.rfind(prefix, 0) == 0)
            return record;
    }
    throw std::runtime_error("no record named " + prefix);
}

void setExtent(std::string& image, std::size_t recordOffset, std::uint32_t block, std::uint32_t size)
{
    putBoth32(image, recordOffset + 2, block);
    putBoth32(image, recordOffset + 10, size);
}

// Where the SUSP entry sig of record starts in the image; throws when there is none.
std::size_t suspEntry(const std::string& image, const DirectoryRecord& record, const char* sig)
{
    for (std::size_t at = record.systemUse; at + 4 <= record.end;) {
        const auto length = static_cast<unsigned char>(image[at + 2]);
        if (length < 4)
            break;
        if (image.compare(at, 2, sig) == 0)
            return at;
        at += length;
    }
    throw std::runtime_error(std::string("no ") + sig + " entry in " + record.identifier);
}

// Writes a CE entry (28 bytes) at `at` naming the area (block, offset, length).
void putContinuation(std::string& image, std::size_t at, std::uint32_t block, std::uint32_t offset,
                     std::uint32_t length)
{
    image.replace(at, 4, std::string("CE\x1c\x01", 4));
    putBoth32(image, at + 4, block);
    putBoth32(image, at + 12, offset);
    putBoth32(image, at + 20, length);
}

const std::string longName(200, 'n');

void fileOverWholeImage(std::string& image)
{
    setExtent(image, recordNamed(recordsOf(image, primaryRoot), "F.TXT").offset, 0,
              static_cast<std::uint32_t>(image.size()));
}

void fileAtFirstBlock(std::string& image)
{
    setExtent(image, recordNamed(recordsOf(image, primaryRoot), "F.TXT").offset, 0, 5);
}

void fileOverVolumeDescriptors(std::string& image)
{
    setExtent(image, recordNamed(recordsOf(image, primaryRoot), "F.TXT").offset, 16, 2 * isoBlock);
}

void fileOverRootFolder(std::string& image)
{
    setExtent(image, recordNamed(recordsOf(image, primaryRoot), "F.TXT").offset, le32(image, primaryRoot + 2),
              isoBlock);
}

// The long name does not fit in its record: Rock Ridge continues it in a continuation area, which
// now starts with a CE entry naming the area itself.
// Where the long name's CE entry says its continuation area is.
struct ContinuationArea {
    std::uint32_t block;
    std::uint32_t offset;
    std::uint32_t length;
};

ContinuationArea longNamesContinuation(const std::string& image)
{
    const DirectoryRecord record = recordNamed(recordsOf(image, primaryRoot), "NNNN");
    const std::size_t ce = suspEntry(image, record, "CE");
    return {le32(image, ce + 4), le32(image, ce + 12), le32(image, ce + 20)};
}

void continuationNamesItself(std::string& image)
{
    const auto [block, offset, length] = longNamesContinuation(image);
    if (length < 28)
        throw std::runtime_error("the continuation area is too short for a CE entry");
    putContinuation(image, block * isoBlock + offset, block, offset, length);
}

// The area continues into a second area right after it, in the same block, whose CE leads back to
// the first: a loop of two areas, neither naming itself. libarchive (3.6.2 and 3.7.4 alike) reads
// such a chain for ever; only the archiver's own check stops it.
void continuationsLoopThroughTwoAreas(std::string& image)
{
    const auto [block, offset, length] = longNamesContinuation(image);
    const std::uint32_t second = offset + length;
    if (length < 28 || second + 28 > isoBlock)
        throw std::runtime_error("no room for a second continuation area after the first");
    if (image.find_first_not_of('\0', block * isoBlock + second) < block * isoBlock + second + 28)
        throw std::runtime_error("the bytes after the continuation area are in use");
    putContinuation(image, block * isoBlock + offset, block, second, 28);
    putContinuation(image, block * isoBlock + second, block, offset, length);
}

void continuationOutsideImage(std::string& image)
{
    const DirectoryRecord record = recordNamed(recordsOf(image, primaryRoot), "NNNN");
    const std::size_t ce = suspEntry(image, record, "CE");
    putContinuation(image, ce, static_cast<std::uint32_t>(image.size() / isoBlock + 10), 0, 100);
}

void subfolderIsTheRoot(std::string& image)
{
    const DirectoryRecord d1 = recordNamed(recordsOf(image, primaryRoot), "D1");
    setExtent(image, d1.offset, le32(image, primaryRoot + 2), le32(image, primaryRoot + 10));
}

void twoFoldersShareOne(std::string& image)
{
    const std::vector<DirectoryRecord> records = recordsOf(image, primaryRoot);
    const DirectoryRecord d1 = recordNamed(records, "D1");
    const DirectoryRecord d2 = recordNamed(records, "D2");
    setExtent(image, d2.offset, le32(image, d1.offset + 2), le32(image, d1.offset + 10));
}

// The folder's record states 4 GiB: libarchive would read that much into memory.
void rootFolderOfFourGigabytes(std::string& image)
{
    putBoth32(image, primaryRoot + 10, 0xFFFFF000u);
}

void subfolderOfFourGigabytes(std::string& image)
{
    const DirectoryRecord d1 = recordNamed(recordsOf(image, primaryRoot), "D1");
    putBoth32(image, d1.offset + 10, 0xFFFFF000u);
}

struct IsoCase {
    std::string label;
    std::function<void(std::string&)> patch;
    std::string said;  // part of the refusal, where it matters which check refused
};

void PrintTo(const IsoCase& c, std::ostream* out)
{
    *out << c.label;
}

std::string isoName(const ::testing::TestParamInfo<IsoCase>& info)
{
    return info.param.label;
}

class ArchiverHostileIso : public ::testing::TestWithParam<IsoCase> {};

std::vector<ArchiveItem> isoItems()
{
    return {
        file("f.txt", "hello\n"), file(longName, "long name\n"), folder("d1"), file("d1/x.txt", "x\n"), folder("d2"),
        file("d2/y.txt", "y\n")};
}

TEST(ArchiverHostileIso, TheUnpatchedImageIsExtracted)
{
    TemporaryFolder work;
    writeArchive(work / "disc.iso", "iso9660", "", isoItems());
    const RunResult result = runArchiver({"x", "-ibck", "-or", "-er", "disc.iso", "out/"}, work.path());
    EXPECT_EQ(result.exitCode, 0) << result.standardError;
    EXPECT_EQ(listTree(work / "out"),
              (std::vector<std::string>{"d1/", "d1/x.txt", "d2/", "d2/y.txt", "f.txt", longName}));
}

TEST_P(ArchiverHostileIso, IsRefusedInTime)
{
    TemporaryFolder work;
    writeArchive(work / "disc.iso", "iso9660", "", isoItems());
    std::string image = readFile(work / "disc.iso");
    GetParam().patch(image);
    writeFile(work / "hostile.iso", image);

    // Far less than runArchiver's 120 s: the refusal comes before any data is read.
    constexpr int seconds = 20;
    const pid_t pid = startArchiver(
        {"x", "-ibck", "-or", "-er", (work / "hostile.iso").string(), (work / "out").string() + "/"}, work / "stderr");
    ASSERT_GT(pid, 0);
    RunResult result;
    ASSERT_NO_THROW(result = waitForArchiver(pid, work / "stderr", seconds))
        << "still running after " << seconds << " s";
    EXPECT_EQ(result.exitCode, 2) << result.standardError;
    EXPECT_NE(result.standardError.find("hostile.iso"), std::string::npos) << result.standardError;
    EXPECT_NE(result.standardError.find(GetParam().said), std::string::npos) << result.standardError;
    EXPECT_LE(bytesBelow(work / "out"), image.size());
}

INSTANTIATE_TEST_SUITE_P(
    Table, ArchiverHostileIso,
    ::testing::Values(IsoCase{"FileCoversTheWholeImage", fileOverWholeImage},
                      IsoCase{"FileStartsAtTheFirstBlock", fileAtFirstBlock},
                      IsoCase{"FileOverTheVolumeDescriptors", fileOverVolumeDescriptors},
                      IsoCase{"FileOverTheRootFolder", fileOverRootFolder},
                      IsoCase{"ContinuationNamesItself", continuationNamesItself},
                      IsoCase{"ContinuationsLoopThroughTwoAreas", continuationsLoopThroughTwoAreas},
                      IsoCase{"ContinuationOutsideTheImage", continuationOutsideImage},
                      IsoCase{"SubfolderIsTheRoot", subfolderIsTheRoot},
                      IsoCase{"TwoFoldersShareOne", twoFoldersShareOne},
                      IsoCase{"RootFolderOfFourGigabytes", rootFolderOfFourGigabytes, "runs past the end of the image"},
                      IsoCase{"SubfolderOfFourGigabytes", subfolderOfFourGigabytes, "runs past the end of the image"}),
    isoName);

// --- 3. Zip entries sharing their bytes ------------------------------------------------------------

struct OverlapCase {
    std::string label;
    std::function<std::string()> make;  // the zip's bytes
};

void PrintTo(const OverlapCase& c, std::ostream* out)
{
    *out << c.label;
}

std::string overlapName(const ::testing::TestParamInfo<OverlapCase>& info)
{
    return info.param.label;
}

class ArchiverOverlappingZip : public ::testing::TestWithParam<OverlapCase> {};

// One local header with 1 MB deflated behind it, and three central records that all point at it.
std::string threeRecordsOneHeader()
{
    const std::string data(1000000, 'A');
    const std::string compressed = deflateRaw(data);
    RawZipEntry entry = rawZipEntry("a.txt", data, compressed, 8);
    std::string zip = zipLocalHeader(entry) + compressed;
    std::vector<RawZipEntry> records;
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
        entry.name = name;
        records.push_back(entry);
    }
    const auto directoryOffset = static_cast<std::uint32_t>(zip.size());
    return zip + zipCentralDirectory(records, directoryOffset);
}

// The first entry's stored data is the second entry, header and all: both come out whole.
std::string secondInsideFirst()
{
    const std::string innerData = "the inner entry's data\n";
    RawZipEntry inner = rawZipEntry("inner.txt", innerData, innerData, 0);
    std::string outerData = zipLocalHeader(inner) + innerData;
    RawZipEntry outer = rawZipEntry("outer.bin", outerData, outerData, 0);
    std::string zip = zipLocalHeader(outer);
    inner.localHeaderOffset = static_cast<std::uint32_t>(zip.size());
    zip += outerData;
    const auto directoryOffset = static_cast<std::uint32_t>(zip.size());
    return zip + zipCentralDirectory({outer, inner}, directoryOffset);
}

// The first record says its data runs on into the second entry's header.
std::string dataRunsIntoTheNext()
{
    const std::string first = "first\n";
    const std::string second = "second\n";
    RawZipEntry a = rawZipEntry("a.txt", first, first, 0);
    RawZipEntry b = rawZipEntry("b.txt", second, second, 0);
    std::string zip = zipLocalHeader(a) + first;
    b.localHeaderOffset = static_cast<std::uint32_t>(zip.size());
    zip += zipLocalHeader(b) + second;
    RawZipEntry longer = a;
    longer.compressedSize += 10;
    const auto directoryOffset = static_cast<std::uint32_t>(zip.size());
    return zip + zipCentralDirectory({longer, b}, directoryOffset);
}

TEST(ArchiverOverlappingZip, EntriesSideBySideAreExtracted)
{
    TemporaryFolder work;
    const std::string first = "first\n";
    const std::string second = "second\n";
    RawZipEntry a = rawZipEntry("a.txt", first, first, 0);
    RawZipEntry b = rawZipEntry("b.txt", second, second, 0);
    std::string zip = zipLocalHeader(a) + first;
    b.localHeaderOffset = static_cast<std::uint32_t>(zip.size());
    zip += zipLocalHeader(b) + second;
    const auto directoryOffset = static_cast<std::uint32_t>(zip.size());
    writeFile(work / "fine.zip", zip + zipCentralDirectory({a, b}, directoryOffset));
    const RunResult result = runArchiver({"x", "-ibck", "-or", "-er", "fine.zip", "out/"}, work.path());
    EXPECT_EQ(result.exitCode, 0) << result.standardError;
    EXPECT_EQ(readFile(work / "out/a.txt"), first);
    EXPECT_EQ(readFile(work / "out/b.txt"), second);
}

TEST_P(ArchiverOverlappingZip, IsRefusedBeforeAnythingIsWritten)
{
    TemporaryFolder work;
    writeFile(work / "bomb.zip", GetParam().make());
    const RunResult result = runArchiver({"x", "-ibck", "-or", "-er", "bomb.zip", "out/"}, work.path());
    EXPECT_EQ(result.exitCode, 2) << result.standardError;
    EXPECT_NE(result.standardError.find("overlap"), std::string::npos) << result.standardError;
    EXPECT_EQ(listTree(work / "out"), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Table, ArchiverOverlappingZip,
                         ::testing::Values(OverlapCase{"ThreeRecordsOneLocalHeader", threeRecordsOneHeader},
                                           OverlapCase{"SecondEntryInsideTheFirst", secondInsideFirst},
                                           OverlapCase{"DataRunsIntoTheNextEntry", dataRunsIntoTheNext}),
                         overlapName);

}  // namespace

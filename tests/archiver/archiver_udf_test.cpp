// UDF discs: bridge images made by genisoimage -udf, read through their UDF tree whatever their
// ISO 9660 tree holds (alike, a README only, short names, or no ISO 9660 tree at all), and
// damaged or hostile UDF images refused in bounded time with nothing written outside the
// destination.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <algorithm>
#include <cstdint>
#include <random>

#include "archiver_test_support.h"

namespace {

using namespace archiver_test;

constexpr std::size_t blockSize = 2048;
constexpr std::uint16_t fileIdentifierTag = 257;
constexpr std::uint16_t partitionTag = 5;

struct DiscItem {
    std::string name;  // "/" separated, UTF-8
    std::string data;
    bool folder = false;
    time_t modified = 1600000000;
};

DiscItem discFile(std::string name, std::string data, time_t modified = 1600000000)
{
    return {std::move(name), std::move(data), false, modified};
}

DiscItem discFolder(std::string name, time_t modified = 1500000000)
{
    return {std::move(name), "", true, modified};
}

// Lays the items out under source (times last, deepest first, so a folder keeps its own) and
// makes image from them with genisoimage -udf and the extra options.
void makeDisc(const fs::path& source, const fs::path& image, const std::vector<DiscItem>& items,
              const std::vector<std::string>& options)
{
    fs::create_directories(source);
    for (const DiscItem& item : items) {
        if (item.folder)
            fs::create_directories(source / item.name);
        else
            writeFile(source / item.name, item.data);
    }
    std::vector<DiscItem> byDepth = items;
    std::stable_sort(byDepth.begin(), byDepth.end(), [](const DiscItem& a, const DiscItem& b) {
        return std::count(a.name.begin(), a.name.end(), '/') > std::count(b.name.begin(), b.name.end(), '/');
    });
    for (const DiscItem& item : byDepth) {
        const timeval times[2] = {{item.modified, 0}, {item.modified, 0}};
        ASSERT_EQ(::utimes((source / item.name).c_str(), times), 0) << item.name;
    }
    std::vector<std::string> arguments{"-quiet", "-udf", "-input-charset", "utf-8"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.insert(arguments.end(), {"-o", image.string(), source.string()});
    const RunResult made = runProgram("/usr/bin/genisoimage", arguments);
    ASSERT_EQ(made.exitCode, 0) << made.standardError;
}

std::uint16_t le16(const std::string& bytes, std::size_t at)
{
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                      (static_cast<unsigned char>(bytes[at + 1]) << 8));
}

std::uint32_t le32(const std::string& bytes, std::size_t at)
{
    return le16(bytes, at) | (static_cast<std::uint32_t>(le16(bytes, at + 2)) << 16);
}

void putLe64(std::string& bytes, std::size_t at, std::uint64_t value)
{
    for (int i = 0; i < 8; ++i)
        bytes[at + i] = static_cast<char>(value >> (8 * i));
}

// The ISO 9660 name of a directory record, Joliet's UCS-2 taken down to ASCII, without ";1".
std::string isoRecordName(const std::string& record, bool joliet)
{
    const std::size_t length = static_cast<unsigned char>(record[32]);
    std::string name;
    if (joliet) {
        for (std::size_t i = 0; i + 1 < length; i += 2)
            name += record[33 + i + 1];
    } else {
        name = record.substr(33, length);
    }
    return name.substr(0, name.find(';'));
}

// Rewrites the root folders of the ISO 9660 and Joliet trees so that they list only keep (with
// "." and ".."), as on a disc whose real tree is the UDF one. The UDF structures are untouched.
void keepOnlyInIsoRoots(std::string& image, const std::string& keep)
{
    int rootsRewritten = 0;
    for (std::size_t block = 16; (block + 1) * blockSize <= image.size(); ++block) {
        const std::size_t descriptor = block * blockSize;
        if (image.compare(descriptor + 1, 5, "CD001") != 0)
            break;
        const auto type = static_cast<unsigned char>(image[descriptor]);
        if (type == 255)
            break;
        if (type != 1 && type != 2)
            continue;
        const bool joliet = type == 2;
        const std::size_t root = descriptor + 156;
        const std::size_t extent = le32(image, root + 2) * blockSize;
        const std::size_t length = le32(image, root + 10);
        std::string kept;
        for (std::size_t at = extent; at < extent + length;) {
            const std::size_t recordLength = static_cast<unsigned char>(image[at]);
            if (recordLength == 0) {
                at = (at / blockSize + 1) * blockSize;  // records do not cross blocks
                continue;
            }
            const std::string record = image.substr(at, recordLength);
            const bool dot = record[32] == 1 && (record[33] == 0 || record[33] == 1);
            if (dot || isoRecordName(record, joliet) == keep)
                kept += record;
            at += recordLength;
        }
        ASSERT_EQ(kept.size() > 0 && kept.size() < blockSize, true);
        std::fill(image.begin() + static_cast<std::ptrdiff_t>(extent),
                  image.begin() + static_cast<std::ptrdiff_t>(extent + length), '\0');
        image.replace(extent, kept.size(), kept);
        ++rootsRewritten;
    }
    ASSERT_EQ(rootsRewritten, 2) << "a primary and a Joliet tree";
}

// Turns a bridge disc into a UDF-only one: the volume recognition sequence starts at block 16
// with BEA01 and no ISO 9660 descriptor is left.
void dropIso9660Descriptors(std::string& image)
{
    std::size_t block = 16;
    while (image.compare(block * blockSize + 1, 5, "CD001") == 0)
        ++block;
    const std::string sequence = image.substr(block * blockSize, 3 * blockSize);  // BEA01 NSR0x TEA01
    ASSERT_EQ(sequence.compare(1, 5, "BEA01"), 0);
    std::fill(image.begin() + 16 * blockSize, image.begin() + static_cast<std::ptrdiff_t>((block + 3) * blockSize),
              '\0');
    image.replace(16 * blockSize, sequence.size(), sequence);
}

// CRC-16 of ITU-T V.41 (x^16 + x^12 + x^5 + 1), as UDF descriptor tags carry it.
std::uint16_t descriptorCrc(const std::string& bytes, std::size_t at, std::size_t length)
{
    std::uint16_t crc = 0;
    for (std::size_t i = 0; i < length; ++i) {
        crc ^= static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at + i]) << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<std::uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

unsigned char tagChecksum(const std::string& bytes, std::size_t at)
{
    unsigned sum = 0;
    for (std::size_t i = 0; i < 16; ++i) {
        if (i != 4)
            sum += static_cast<unsigned char>(bytes[at + i]);
    }
    return static_cast<unsigned char>(sum);
}

// After a patch: the descriptor's CRC and tag checksum made right again.
void resealDescriptor(std::string& image, std::size_t at)
{
    const std::uint16_t crc = descriptorCrc(image, at + 16, le16(image, at + 10));
    image[at + 8] = static_cast<char>(crc & 0xFF);
    image[at + 9] = static_cast<char>(crc >> 8);
    image[at + 4] = static_cast<char>(tagChecksum(image, at));
}

bool descriptorAt(const std::string& image, std::size_t at, std::uint16_t tag)
{
    return at + 16 <= image.size() && le16(image, at) == tag &&
           static_cast<unsigned char>(image[at + 4]) == tagChecksum(image, at);
}

// Where the UDF file identifier descriptor naming name (ASCII) starts.
std::size_t findFileIdentifier(const std::string& image, const std::string& name)
{
    for (std::size_t at = 0; at + 40 < image.size(); at += 4) {
        if (!descriptorAt(image, at, fileIdentifierTag))
            continue;
        const std::size_t identifierLength = static_cast<unsigned char>(image[at + 19]);
        const std::size_t identifier = at + 38 + le16(image, at + 36);
        if (identifierLength == 0 || identifier + identifierLength > image.size())
            continue;
        std::string found;
        const bool wide = image[identifier] == 16;
        for (std::size_t i = 1; i < identifierLength; i += wide ? 2 : 1)
            found += image[identifier + i + (wide ? 1 : 0)];
        if (found == name)
            return at;
    }
    ADD_FAILURE() << "no file identifier for " << name;
    return 0;
}

// Where the file entry of the entry named name starts: its identifier's ICB, in the partition.
std::size_t findFileEntry(const std::string& image, const std::string& name)
{
    std::size_t partitionStart = 0;
    for (std::size_t at = 16 * blockSize; at < 512 * blockSize && at < image.size(); at += blockSize) {
        if (descriptorAt(image, at, partitionTag)) {
            partitionStart = le32(image, at + 188);
            break;
        }
    }
    EXPECT_NE(partitionStart, 0u) << "no partition descriptor";
    const std::size_t identifier = findFileIdentifier(image, name);
    return (partitionStart + le32(image, identifier + 24)) * blockSize;
}

enum class Alteration { None, ReadmeOnlyInIso9660, NoIso9660 };

struct DiscCase {
    std::string label;
    std::vector<DiscItem> items;
    std::vector<std::string> genisoimageOptions;
    Alteration alteration;
    std::vector<std::string> expectedTree;
};

void PrintTo(const DiscCase& c, std::ostream* out)
{
    *out << c.label;
}

std::string caseName(const ::testing::TestParamInfo<DiscCase>& info)
{
    return info.param.label;
}

const std::string longName = "a_long_file_name_that_goes_on_and_on_past_the_sixty_four_characters_joliet_keeps_"
                             "and_further_still.txt";
const std::string chineseFolder = "中文文件夹";
const std::string longChineseName = "非常长的中文文件名非常长的中文文件名非常长的中文文件名非常长的中文文件名非常长的中"
                                    "文文件名非常长的中文文件名非常长的中文文件名.txt";

std::vector<DiscItem> ordinaryTree()
{
    return {discFolder("docs"), discFile("docs/readme.txt", "the documentation\n"),
            discFolder("docs/deeper", 1400000000), discFile("docs/deeper/data.bin", randomBytes(300000, 5), 1300000000),
            discFile("empty", "")};
}

std::vector<DiscItem> withReadme(std::vector<DiscItem> items)
{
    items.push_back(discFile("README.TXT", "This disc contains a UDF file system and requires a reader for it.\n"));
    return items;
}

const std::vector<std::string> ordinaryListing{"docs/", "docs/deeper/", "docs/deeper/data.bin", "docs/readme.txt",
                                               "empty"};

std::vector<std::string> withReadmeListing()
{
    std::vector<std::string> listing = ordinaryListing;
    listing.insert(listing.begin(), "README.TXT");
    return listing;
}

class UdfDiscs : public ::testing::TestWithParam<DiscCase> {};

TEST_P(UdfDiscs, TheUdfTreeComesOutWithItsBytesAndTimes)
{
    const DiscCase& c = GetParam();
    TemporaryFolder work;
    makeDisc(work / "source", work / "disc.iso", c.items, c.genisoimageOptions);
    if (c.alteration != Alteration::None) {
        std::string image = readFile(work / "disc.iso");
        if (c.alteration == Alteration::ReadmeOnlyInIso9660)
            keepOnlyInIsoRoots(image, "README.TXT");
        else
            dropIso9660Descriptors(image);
        writeFile(work / "disc.iso", image);
    }

    const RunResult result = runArchiver({"x", "-ibck", "disc.iso", "out/"}, work.path());
    ASSERT_EQ(result.exitCode, 0) << result.standardError;
    EXPECT_EQ(result.standardError, "");
    EXPECT_EQ(listTree(work / "out"), c.expectedTree);
    for (const DiscItem& item : c.items) {
        const fs::path extracted = work / "out" / item.name;
        if (!item.folder) {
            EXPECT_EQ(readFile(extracted), item.data) << item.name;
        }
        struct stat status {};
        ASSERT_EQ(::stat(extracted.c_str(), &status), 0) << item.name;
        EXPECT_EQ(status.st_mtime, item.modified) << item.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Archiver, UdfDiscs,
                         ::testing::Values(
                             // Both trees list the same files.
                             DiscCase{"BridgeTreesAlike", ordinaryTree(), {"-J"}, Alteration::None, ordinaryListing},
                             // The ISO 9660 and Joliet trees hold only a README, as on Windows installation discs.
                             DiscCase{"ReadmeOnlyInIso9660",
                                      withReadme(ordinaryTree()),
                                      {"-J"},
                                      Alteration::ReadmeOnlyInIso9660,
                                      withReadmeListing()},
                             // No ISO 9660 descriptors at all: a UDF-only disc.
                             DiscCase{"UdfOnly", ordinaryTree(), {"-J"}, Alteration::NoIso9660, ordinaryListing},
                             // Names longer than Joliet's 64 characters and Chinese names, which the primary tree
                             // keeps as short upper-case names only.
                             DiscCase{"LongAndChineseNames",
                                      {discFile(longName, "long\n"), discFolder(chineseFolder),
                                       discFile(chineseFolder + "/说明文档（第二版）.txt", "第二版\n"),
                                       discFile(chineseFolder + "/" + longChineseName, randomBytes(5000, 9))},
                                      {},
                                      Alteration::None,
                                      {longName, chineseFolder + "/", chineseFolder + "/说明文档（第二版）.txt",
                                       chineseFolder + "/" + longChineseName}}),
                         caseName);

// A bridge disc is read through the tree that holds more. genisoimage -udf -R keeps the same files
// in both, but its UDF tree cuts names to 64 characters where Rock Ridge keeps them whole: Rock
// Ridge. A Windows installation disc's ISO 9660 tree holds a README only, Rock Ridge or not: UDF.
TEST(UdfDiscChoice, RockRidgeWhenItHoldsAsMuchOtherwiseUdf)
{
    const std::string ninetyCharacters = std::string(86, 'n') + ".txt";
    for (const bool readmeOnly : {false, true}) {
        SCOPED_TRACE(readmeOnly ? "README only in ISO 9660" : "the same files in both trees");
        TemporaryFolder work;
        const std::vector<DiscItem> items = {discFile(ninetyCharacters, "whole name\n"), discFolder("docs"),
                                             discFile("docs/readme.txt", "r\n"),
                                             discFile("README.TXT", "This disc needs a UDF reader.\n")};
        makeDisc(work / "source", work / "disc.iso", items, {"-J", "-R"});
        if (readmeOnly) {
            std::string image = readFile(work / "disc.iso");
            keepOnlyInIsoRoots(image, "README.TXT");
            writeFile(work / "disc.iso", image);
        }

        const RunResult result = runArchiver({"x", "-ibck", "disc.iso", "out/"}, work.path());

        // The UDF tree has the name as genisoimage cut it.
        const std::string name = readmeOnly ? ninetyCharacters.substr(0, 64) : ninetyCharacters;
        ASSERT_EQ(result.exitCode, 0) << result.standardError;
        EXPECT_EQ(listTree(work / "out"), (std::vector<std::string>{"README.TXT", "docs/", "docs/readme.txt", name}));
        EXPECT_EQ(readFile(work / "out" / name), "whole name\n");
    }
}

// Hostile images: each refused with exit 2 in bounded time (runArchiver gives up after 120 s),
// keeping only what was complete before the damage, with nothing beside the destination.
enum class Damage { Truncated, FolderInsideItself, SizeBeyondImage };

struct HostileCase {
    std::string label;
    Damage damage;
    std::vector<std::string> expectedTree;
    std::string expectedMessage;
};

void PrintTo(const HostileCase& c, std::ostream* out)
{
    *out << c.label;
}

std::string hostileName(const ::testing::TestParamInfo<HostileCase>& info)
{
    return info.param.label;
}

class UdfHostileDiscs : public ::testing::TestWithParam<HostileCase> {};

TEST_P(UdfHostileDiscs, RefusedWithNothingOutsideTheDestination)
{
    const HostileCase& c = GetParam();
    TemporaryFolder work;
    const std::string big = randomBytes(1 << 20, 3);
    makeDisc(work / "source", work / "made.iso",
             {discFile("a.txt", "before\n"), discFile("big.bin", big), discFolder("loop"), discFolder("loop/inner"),
              discFile("loop/inner/deep.txt", "deep\n")},
             {});
    std::string image = readFile(work / "made.iso");
    switch (c.damage) {
    case Damage::Truncated: {
        // Cut in the middle of big.bin's data.
        const std::size_t data = image.find(big.substr(0, 64));
        ASSERT_NE(data, std::string::npos);
        image.resize(data + big.size() / 2);
        break;
    }
    case Damage::FolderInsideItself: {
        // loop/inner's identifier is pointed at loop's own file entry.
        const std::size_t loop = findFileIdentifier(image, "loop");
        const std::size_t inner = findFileIdentifier(image, "inner");
        image.replace(inner + 20, 16, image.substr(loop + 20, 16));
        resealDescriptor(image, inner);
        break;
    }
    case Damage::SizeBeyondImage: {
        // big.bin declares a tebibyte: blocks beyond its extents would read as zeros.
        const std::size_t entry = findFileEntry(image, "big.bin");
        putLe64(image, entry + 56, std::uint64_t{1} << 40);
        resealDescriptor(image, entry);
        break;
    }
    }
    fs::create_directories(work / "run");
    writeFile(work / "run/disc.iso", image);

    const RunResult result = runArchiver({"x", "-ibck", "disc.iso", "out/"}, work / "run");
    EXPECT_EQ(result.exitCode, 2) << result.standardError;
    EXPECT_NE(result.standardError.find(c.expectedMessage), std::string::npos) << result.standardError;
    EXPECT_EQ(result.standardError.find("udfread"), std::string::npos) << "the library's own complaints stay out";
    std::vector<std::string> expected{"disc.iso", "out/"};
    for (const std::string& inside : c.expectedTree)
        expected.push_back("out/" + inside);
    EXPECT_EQ(listTree(work / "run"), expected);
    if (!c.expectedTree.empty()) {
        EXPECT_EQ(readFile(work / "run/out/a.txt"), "before\n");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Archiver, UdfHostileDiscs,
    ::testing::Values(HostileCase{"Truncated", Damage::Truncated, {"a.txt"}, "\"big.bin\": the data cannot be read"},
                      HostileCase{"FolderInsideItself",
                                  Damage::FolderInsideItself,
                                  {"a.txt", "big.bin", "loop/"},
                                  "\"loop/inner\": a folder met twice"},
                      HostileCase{"SizeBeyondImage", Damage::SizeBeyondImage, {"a.txt"}, "more than the image holds"}),
    hostileName);

}  // namespace

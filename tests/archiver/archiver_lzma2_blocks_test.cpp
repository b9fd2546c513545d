// A 7z of one LZMA2 folder written in blocks (7zz -m0=lzma2:c=SIZE) has its blocks decoded on
// several threads (archiver/seven_zip_block_pool.h). However many there are (1, 2 and 8 here), a
// run gives what the reading thread alone gives: the same files (one across block boundaries, many
// small ones in one block), -or numbering in archive order, -er's exclusions, the same exit code
// and cause for a damaged block, a checksum that does not match a file across a boundary, a full
// disk, the reserve or a stop request, and nothing left in staging. The blocks are found from the
// chunk headers alone; a stream whose chunks do not add up is left to the decoder that reads it
// from its start.

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <functional>
#include <optional>

#include "archiver/lzma2_blocks.h"
#include "archiver/seven_zip_block_pool.h"
#include "archiver_test_support.h"
#include "common/archiver_contract.h"
#include "common/unique_fd.h"
#include "parallel_run_support.h"

namespace {

using namespace archiver_test;

constexpr std::size_t mebibyte = std::size_t{1} << 20;

// Blocks of 1 MiB, the least the archiver splits at; one folder (solid), plain header.
const std::vector<std::string> blockSwitches = {"-m0=lzma2:d=1m:c=1m", "-mmt=2", "-ms=on", "-mhc=off"};

struct SourceFile {
    std::string name;
    std::string data;
    mode_t permissions = 0644;
};

// The files in work/src, each modified at a time of its own, packed in blocks; edit changes the
// archive (the header's checksums are made again). Empty when 7zz fails.
std::string blockedSevenZip(
    const fs::path& work, const std::vector<SourceFile>& files,
    const std::function<void(std::string&)>& edit = [](std::string&) {})
{
    fs::remove_all(work / "src");
    for (std::size_t i = 0; i < files.size(); ++i) {
        const fs::path path = work / "src" / files[i].name;
        fs::create_directories(path.parent_path());
        writeFile(path, files[i].data);
        const timespec times[2] = {{1600000000, 0}, {1600000000 + static_cast<time_t>(i) * 60, 0}};
        ::utimensat(AT_FDCWD, path.c_str(), times, 0);
        ::chmod(path.c_str(), files[i].permissions);
    }
    std::string bytes = editedSevenZip(work, blockSwitches, edit);
    fs::remove_all(work / "src");
    return bytes;
}

// Where each chunk that resets the dictionary begins in the archive: the one folder's packed
// stream lies between the 32-byte start header and the header.
std::vector<std::size_t> dictionaryResets(const std::string& bytes)
{
    std::uint64_t headerOffset = 0;
    for (int i = 7; i >= 0; --i)
        headerOffset = headerOffset << 8 | static_cast<unsigned char>(bytes[12 + i]);
    std::vector<std::size_t> resets;
    const auto byte = [&](std::size_t at) { return static_cast<unsigned>(static_cast<unsigned char>(bytes[at])); };
    for (std::size_t at = 32; at < 32 + headerOffset && byte(at) != 0;) {
        const unsigned control = byte(at);
        if (control == 1 || control >= 0xE0)
            resets.push_back(at);
        if (control >= 0x80)
            at += (control >= 0xC0 ? 6 : 5) + (byte(at + 3) << 8 | byte(at + 4)) + 1;
        else
            at += 3 + (byte(at + 1) << 8 | byte(at + 2)) + 1;
    }
    return resets;
}

std::string numbered(const std::string& prefix, int index, const std::string& suffix)
{
    return prefix + (index < 10 ? "0" : "") + std::to_string(index) + suffix;
}

// A large file across the first block boundaries, then many small ones, then another large one
// across the last: the names d/sNN.txt in archive order; every third one read-only.
std::vector<SourceFile> spanningAndSmall()
{
    std::vector<SourceFile> files;
    for (int i = 0; i < 62; ++i) {
        const std::size_t size = i == 0 ? 2 * mebibyte + 300000 : i == 61 ? mebibyte + 200000 : 2000 + 37 * i;
        files.push_back({numbered("d/s", i, ".txt"), sampleText(size, static_cast<std::uint32_t>(i)),
                         static_cast<mode_t>(i % 3 == 0 ? 0444 : 0640)});
    }
    return files;
}

// Gives every name d/sNN.txt the name d/s00.txt in the header (UTF-16LE): files of one name, for
// -or to number.
void oneNameForAll(std::string& bytes)
{
    const std::string prefix("d\0/\0s\0", 6);
    for (std::size_t at = bytes.find(prefix); at != std::string::npos; at = bytes.find(prefix, at + 1)) {
        if (at + 10 <= bytes.size()) {
            bytes[at + 6] = '0';
            bytes[at + 8] = '0';
        }
    }
}

// The second block's packed data, damaged in its middle (inside the large first file).
void damageTheSecondBlock(std::string& bytes)
{
    const std::vector<std::size_t> resets = dictionaryResets(bytes);
    if (resets.size() < 3)
        return;
    const std::size_t middle = resets[1] + (resets[2] - resets[1]) / 2;
    for (std::size_t i = middle; i < middle + 64; ++i)
        bytes[i] = static_cast<char>(bytes[i] ^ 0x5a);
}

// The CRC-32 of the large first file, as the header stores it, made wrong.
void wrongChecksumOfTheSpanningFile(std::string& bytes)
{
    const std::string data = spanningAndSmall().front().data;
    const auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
    const std::string stored{static_cast<char>(crc), static_cast<char>(crc >> 8), static_cast<char>(crc >> 16),
                             static_cast<char>(crc >> 24)};
    const std::size_t at = bytes.rfind(stored);
    if (at != std::string::npos)
        bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
}

struct BlocksCase {
    const char* name;
    std::function<std::string(const fs::path& work)> write;
    std::vector<std::string> switches;
    int exitCode;
    std::optional<common::FailureCause> cause;  // the cause line, when the run ends with one
    // What the destination holds afterwards, besides existing.txt; empty: what the source holds.
    std::vector<std::string> tree;
    // Checks of the files' contents beyond the names; may be empty.
    std::function<void(const fs::path& destination)> check;
    long fullAfterBytes = -1;
    long roomAboveReserve = -1;
};

void PrintTo(const BlocksCase& c, std::ostream* out)
{
    *out << c.name;
}

std::vector<std::string> namesOf(const std::function<bool(int)>& kept)
{
    std::vector<std::string> names = {"d/"};
    for (int i = 0; i < 62; ++i)
        if (kept(i))
            names.push_back(numbered("d/s", i, ".txt"));
    std::sort(names.begin(), names.end());
    return names;
}

// Many small files, more than are handed over to the workers at a time, in blocks of their own.
std::vector<SourceFile> manySmall()
{
    std::vector<SourceFile> files;
    for (int i = 0; i < 9000; ++i)
        files.push_back({"m/" + std::to_string(10000 + i) + ".txt", sampleText(700, static_cast<std::uint32_t>(i))});
    return files;
}

std::vector<std::string> treeOf(const std::vector<SourceFile>& files, const std::string& folder)
{
    std::vector<std::string> tree = {folder};
    for (const SourceFile& file : files)
        tree.push_back(file.name);
    std::sort(tree.begin(), tree.end());
    return tree;
}

void expectContents(const fs::path& destination, const std::vector<SourceFile>& files)
{
    for (const SourceFile& file : files)
        EXPECT_EQ(readFile(destination / file.name), file.data) << file.name;
}

const BlocksCase blocksCases[] = {
    {"FilesAcrossBlocksAndManySmallOnes",
     [](const fs::path& work) { return blockedSevenZip(work, spanningAndSmall()); },
     {},
     0,
     std::nullopt,
     namesOf([](int) { return true; }),
     [](const fs::path& destination) { expectContents(destination, spanningAndSmall()); }},
    {"MoreSmallFilesThanAreHandedOverAtATime",
     [](const fs::path& work) { return blockedSevenZip(work, manySmall()); },
     {},
     0,
     std::nullopt,
     treeOf(manySmall(), "m/"),
     [](const fs::path& destination) { expectContents(destination, manySmall()); }},
    {"TheLastOfOneNameWins",
     // Each file replaces the one before it in staging, which a worker may not have opened again yet.
     [](const fs::path& work) { return blockedSevenZip(work, spanningAndSmall(), oneNameForAll); },
     {},
     0,
     std::nullopt,
     {"d/", "d/s00.txt"},
     [](const fs::path& destination) {
         EXPECT_EQ(readFile(destination / "d/s00.txt"), spanningAndSmall().back().data);
     }},
    {"OrNumbersInArchiveOrder",
     [](const fs::path& work) { return blockedSevenZip(work, spanningAndSmall(), oneNameForAll); },
     {"-or"},
     0,
     std::nullopt,
     [] {
         std::vector<std::string> tree = {"d/", "d/s00.txt"};
         for (int i = 1; i < 62; ++i)
             tree.push_back("d/s00(" + std::to_string(i) + ").txt");
         std::sort(tree.begin(), tree.end());
         return tree;
     }(),
     [](const fs::path& destination) {
         const std::vector<SourceFile> files = spanningAndSmall();
         for (int i = 0; i < 62; ++i) {
             const std::string name = i == 0 ? std::string("d/s00.txt") : "d/s00(" + std::to_string(i) + ").txt";
             EXPECT_EQ(readFile(destination / name), files[static_cast<std::size_t>(i)].data) << name;
         }
     }},
    {"ReadOnlyFilesLeftOut",
     // The large first file among them: its bytes in three blocks are decoded and dropped.
     [](const fs::path& work) { return blockedSevenZip(work, spanningAndSmall()); },
     {"-er"},
     0,
     std::nullopt,
     namesOf([](int i) { return i % 3 != 0; }),
     [](const fs::path& destination) {
         const std::vector<SourceFile> files = spanningAndSmall();
         for (std::size_t i = 1; i < files.size(); i += 3)
             EXPECT_EQ(readFile(destination / files[i].name), files[i].data) << files[i].name;
     }},
    {"ADamagedBlockEndsTheRead",
     [](const fs::path& work) { return blockedSevenZip(work, spanningAndSmall(), damageTheSecondBlock); },
     {},
     2,
     common::FailureCause::damaged,
     {"d/"}},
    {"AWrongChecksumAcrossBlocks",
     [](const fs::path& work) { return blockedSevenZip(work, spanningAndSmall(), wrongChecksumOfTheSpanningFile); },
     {},
     3,
     std::nullopt,
     namesOf([](int i) { return i != 0; })},
    {"TheDiskFillsUp",
     [](const fs::path& work) { return blockedSevenZip(work, spanningAndSmall()); },
     {},
     5,
     common::FailureCause::diskFull,
     {"(nothing)"},
     {},
     1500000},
    {"TheReserveIsReached",
     // Forty times the room: other programs that free space meanwhile cannot make it enough.
     [](const fs::path& work) { return blockedSevenZip(work, spanningAndSmall()); },
     {},
     5,
     common::FailureCause::diskFull,
     {"(nothing)"},
     {},
     -1,
     150000},
};

class ArchiverLzma2Blocks : public ::testing::TestWithParam<std::tuple<BlocksCase, unsigned>> {
protected:
    // A run with the case's switches on a.7z into destination (which holds existing.txt), with
    // threads decoding threads (0: the reading thread alone).
    RunResult run(const fs::path& work, const fs::path& destination, unsigned threads)
    {
        const BlocksCase& c = std::get<0>(GetParam());
        return runOnThreads(c.switches, work / "a.7z", work, destination, threads, c.fullAfterBytes,
                            c.roomAboveReserve);
    }
};

TEST_P(ArchiverLzma2Blocks, GivesWhatOneThreadGives)
{
    const auto& [c, threads] = GetParam();
    TemporaryFolder work;
    const std::string archive = c.write(work.path());
    ASSERT_FALSE(archive.empty()) << "7zz could not make the archive";
    // Blocks of 1 MiB: the large files lie across their boundaries.
    ASSERT_GE(dictionaryResets(archive).size(), 4u);
    writeFile(work / "a.7z", archive);

    const RunResult result = run(work.path(), work / "dest", threads);

    expectRunEnded(result, work / "dest", c.exitCode, c.cause,
                   c.tree == std::vector<std::string>{"(nothing)"} ? std::vector<std::string>{} : c.tree);
    if (c.check)
        c.check(work / "dest");
    // The reading thread alone, as a reference: modes, times, contents and messages alike (where
    // the room runs out, the messages name wherever each run was when it did).
    const RunResult alone = run(work.path(), work / "alone", 0);
    expectAsTheReadingThreadAlone(result, work / "dest", alone, work / "alone",
                                  c.fullAfterBytes < 0 && c.roomAboveReserve < 0);
}

INSTANTIATE_TEST_SUITE_P(Table, ArchiverLzma2Blocks,
                         ::testing::Combine(::testing::ValuesIn(blocksCases), ::testing::Values(1u, 2u, 8u)),
                         [](const ::testing::TestParamInfo<ArchiverLzma2Blocks::ParamType>& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::to_string(std::get<1>(info.param)) + "Threads";
                         });

// A stop request while the workers write: exit 255 and nothing of the run left.
class ArchiverLzma2BlocksStop : public ::testing::TestWithParam<unsigned> {};

TEST_P(ArchiverLzma2BlocksStop, RemovesEverythingAndExits255)
{
    TemporaryFolder work;
    // Many small files in many blocks: the extraction lasts long enough to be caught in the middle.
    std::vector<SourceFile> files;
    for (int i = 0; i < 12000; ++i)
        files.push_back({"many/file" + std::to_string(i) + ".txt", sampleText(1000, static_cast<std::uint32_t>(i))});
    const std::string archive = blockedSevenZip(work.path(), files);
    ASSERT_FALSE(archive.empty()) << "7zz could not make the archive";
    ASSERT_GE(dictionaryResets(archive).size(), 4u);
    writeFile(work / "big.7z", archive);

    expectAStoppedRunLeavesNothing({}, work / "big.7z", work.path(), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Threads, ArchiverLzma2BlocksStop, ::testing::Values(1u, 2u, 8u));

// The fixture in blocks (tests/archiver/data/7z/make_7z_fixtures.sh), as the Windows tests read it
// too: on 1, 2 and 8 threads as on one.
TEST(SevenZipBlockFixture, GivesWhatOneThreadGives)
{
    std::string spanning;
    for (int n = 0; n < 120000; ++n)
        spanning += "line " + std::to_string(n / 400) + " of a file across blocks\n";
    for (const unsigned threads : {0u, 1u, 2u, 8u}) {
        TemporaryFolder work;
        const DecodingThreads decoding(threads);
        const RunResult result = runArchiver(
            {"x", "-ibck", std::string(ARCHIVER_TEST_DATA_DIR) + "/7z/blocks.7z", (work / "out").string() + "/"},
            work.path());
        ASSERT_EQ(result.exitCode, 0) << threads << " " << result.standardError;
        EXPECT_EQ(listTree(work / "out"), (std::vector<std::string>{"notes.txt", "program.bin", "spanning.txt"}));
        EXPECT_TRUE(readFile(work / "out/spanning.txt") == spanning) << threads;
        EXPECT_TRUE(readFile(work / "out/program.bin") == fixtureProgramBytes()) << threads;
        EXPECT_EQ(readFile(work / "out/notes.txt"), fixtureNotesText()) << threads;
    }
}

// What libarchive tells of the folder, and the blocks found in it: one per dictionary reset, the
// files' sizes adding up to the folder's.
TEST(SevenZipBlockLayout, OfAFolderWrittenInBlocks)
{
    TemporaryFolder work;
    const std::string archive = blockedSevenZip(work.path(), spanningAndSmall());
    ASSERT_FALSE(archive.empty()) << "7zz could not make the archive";
    writeFile(work / "a.7z", archive);
    const common::UniqueFd fd(::open((work / "a.7z").c_str(), O_RDONLY));
    ASSERT_TRUE(fd);
    struct archive* handle = archive_read_new();
    ASSERT_NE(handle, nullptr);
    archive_read_support_format_7zip(handle);
    ASSERT_EQ(archive_read_open_fd(handle, fd.get(), 65536), ARCHIVE_OK);
    archive_entry* item = nullptr;
    ASSERT_EQ(archive_read_next_header(handle, &item), ARCHIVE_OK);

    const std::optional<archiver::SevenZipBlockPool::Layout> layout =
        archiver::SevenZipBlockPool::layoutOf(handle, 0, fd.get(), archive.size());
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->blocks.size(), dictionaryResets(archive).size());
    EXPECT_EQ(layout->substreams.size(), 62u);
    EXPECT_EQ(layout->dictionary, mebibyte);
    std::uint64_t total = 0;
    for (const archiver::SevenZipBlockPool::Substream& substream : layout->substreams) {
        EXPECT_EQ(substream.offset, total);
        EXPECT_TRUE(substream.crc);
        total += substream.size;
    }
    const archiver::Lzma2Block& last = layout->blocks.back();
    EXPECT_EQ(last.unpackedOffset + last.unpackedSize, total);
    for (std::size_t i = 0; i < layout->blocks.size(); ++i)
        EXPECT_EQ(layout->blocks[i].packedOffset, dictionaryResets(archive)[i]) << i;
    // A folder number the archive has not.
    EXPECT_FALSE(archiver::SevenZipBlockPool::layoutOf(handle, 1, fd.get(), archive.size()));
    archive_read_free(handle);
}

// Hand-made LZMA2 streams of stored chunks: the blocks of a sound one, and nothing for one whose
// chunks do not add up (the folder is then decoded from its start, which tells what is wrong).
class Lzma2Stream {
public:
    // A stored chunk of size bytes; reset: it resets the dictionary.
    Lzma2Stream& stored(std::size_t size, bool reset)
    {
        bytes_ += static_cast<char>(reset ? 0x01 : 0x02);
        bytes_ += static_cast<char>((size - 1) >> 8);
        bytes_ += static_cast<char>((size - 1) & 0xFF);
        bytes_.append(size, 'x');
        unpacked_ += size;
        return *this;
    }
    // A run of stored chunks of 64 KiB making size bytes, the first resetting the dictionary.
    Lzma2Stream& block(std::size_t size)
    {
        for (std::size_t done = 0; done < size; done += 65536)
            stored(std::min<std::size_t>(65536, size - done), done == 0);
        return *this;
    }
    Lzma2Stream& raw(const std::string& bytes)
    {
        bytes_ += bytes;
        return *this;
    }
    Lzma2Stream& end() { return raw(std::string(1, '\0')); }
    const std::string& bytes() const { return bytes_; }
    std::uint64_t unpacked() const { return unpacked_; }

private:
    std::string bytes_;
    std::uint64_t unpacked_ = 0;
};

struct WalkCase {
    const char* name;
    Lzma2Stream stream;
    long unpackedChange;                    // the size the folder declares, against what the chunks make
    long packedChange;                      // the size of the packed stream, against the bytes
    std::vector<std::uint64_t> blockSizes;  // unpacked; empty: no blocks
};

TEST(Lzma2Blocks, AreFoundFromTheChunkHeadersAlone)
{
    const WalkCase cases[] = {
        {"ThreeBlocks",
         Lzma2Stream().block(mebibyte).block(mebibyte + 5).block(7).end(),
         0,
         0,
         {mebibyte, mebibyte + 5, 7}},
        {"ASmallBlockTakesInTheNext",
         Lzma2Stream().block(1000).block(mebibyte).block(mebibyte).end(),
         0,
         0,
         {mebibyte + 1000, mebibyte}},
        {"OneBlock", Lzma2Stream().block(3 * mebibyte).end(), 0, 0, {3 * mebibyte}},
        {"NoEndMark", Lzma2Stream().block(mebibyte).block(10), 0, 0, {}},
        {"BytesAfterTheEndMark", Lzma2Stream().block(mebibyte).block(10).end().raw("z"), 0, 0, {}},
        {"AChunkBeyondThePackedStream", Lzma2Stream().block(mebibyte).block(10).end(), 0, -5, {}},
        {"MoreThanTheFolderDecodesTo", Lzma2Stream().block(mebibyte).block(10).end(), -1, 0, {}},
        {"LessThanTheFolderDecodesTo", Lzma2Stream().block(mebibyte).block(10).end(), 1, 0, {}},
        {"TheFirstChunkKeepsADictionary", Lzma2Stream().stored(10, false).block(mebibyte).end(), 0, 0, {}},
        {"AnUnknownControlByte", Lzma2Stream().block(mebibyte).raw(std::string(1, '\x05')).end(), 0, 0, {}},
        // An LZMA chunk with no properties after a dictionary reset, as no decoder takes.
        {"LzmaWithoutPropertiesAfterAReset",
         Lzma2Stream().block(mebibyte).raw(std::string("\x80\x00\x00\x00\x00", 5) + "y").end(),
         0,
         0,
         {}},
        {"BadLzmaProperties",
         Lzma2Stream().block(mebibyte).raw(std::string("\xE0\x00\x00\x00\x00\xE1", 6) + "y").end(),
         0,
         0,
         {}},
        {"Empty", Lzma2Stream(), 0, 0, {}},
    };
    for (const WalkCase& c : cases) {
        TemporaryFolder work;
        // Some bytes before the stream, as the start header lies before a 7z's packed streams.
        const std::string file = std::string(32, 'h') + c.stream.bytes() + std::string(16, 't');
        writeFile(work / "s", file);
        const common::UniqueFd fd(::open((work / "s").c_str(), O_RDONLY));
        ASSERT_TRUE(fd);
        const std::optional<std::vector<archiver::Lzma2Block>> blocks = archiver::findLzma2Blocks(
            fd.get(), file.size(), 32,
            static_cast<std::uint64_t>(static_cast<long>(c.stream.bytes().size()) + c.packedChange),
            static_cast<std::uint64_t>(static_cast<long>(c.stream.unpacked()) + c.unpackedChange));
        if (c.blockSizes.empty()) {
            EXPECT_FALSE(blocks) << c.name;
            continue;
        }
        ASSERT_TRUE(blocks) << c.name;
        ASSERT_EQ(blocks->size(), c.blockSizes.size()) << c.name;
        std::uint64_t packedAt = 32;
        std::uint64_t unpackedAt = 0;
        for (std::size_t i = 0; i < blocks->size(); ++i) {
            const archiver::Lzma2Block& block = (*blocks)[i];
            EXPECT_EQ(block.unpackedSize, c.blockSizes[i]) << c.name << " " << i;
            EXPECT_EQ(block.unpackedOffset, unpackedAt) << c.name << " " << i;
            EXPECT_EQ(block.packedOffset, packedAt) << c.name << " " << i;
            packedAt += block.packedSize;
            unpackedAt += block.unpackedSize;
        }
        // The blocks' packed bytes reach the end mark.
        EXPECT_EQ(packedAt, 32 + c.stream.bytes().size() - 1) << c.name;
    }
}

// The dictionary of each property byte, as the decoder takes it; none past 40.
TEST(Lzma2Blocks, DictionaryOfThePropertyByte)
{
    EXPECT_EQ(archiver::lzma2Dictionary(0), 4096u);
    EXPECT_EQ(archiver::lzma2Dictionary(1), 6144u);
    EXPECT_EQ(archiver::lzma2Dictionary(16), mebibyte);
    EXPECT_EQ(archiver::lzma2Dictionary(18), 2 * mebibyte);
    EXPECT_EQ(archiver::lzma2Dictionary(40), 0xFFFFFFFFu);
    EXPECT_FALSE(archiver::lzma2Dictionary(41));
}

}  // namespace

// Which set a name belongs to, in what role, with which parts, and whether the set is whole
// (common/split_sets.h), on small files made here: RAR volumes with only the headers the sets
// read, 7z parts with only a start header, zips with only an end-of-central-directory record.

#include <gtest/gtest.h>
#include <zlib.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/split_sets.h"
#include "tests/support/files.h"
#include "tests/support/temporary_folder.h"

namespace {

using common::ArchiveSet;
using common::PartRole;
using common::SetKind;

// Writes the lowest `bytes` bytes of value, least significant first, and drops any higher bits;
// littleEndian(0x0102, 2) gives "\x02\x01".
std::string littleEndian(std::uint64_t value, int bytes)
{
    std::string out;
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xff);
    return out;
}

// zlib's CRC-32 started from 0 over the whole string, so the built headers carry CRCs that match
// their own bytes.
std::uint32_t crc32Of(const std::string& bytes)
{
    return static_cast<std::uint32_t>(
        ::crc32(0, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// plain builds a RAR that is not a volume, first a volume with no number, and later a volume
// numbered 2.
enum class Mark { plain, first, later };

// A RAR 5 file: signature, main header, some data, and an end-of-archive block saying whether
// another volume follows.
std::string rar5(Mark mark, bool nextFollows)
{
    // The later mark always writes number 2, even for the file placed as x.part3.rar, so those
    // cases cannot rest on the stored number.
    std::string archiveFlags;
    if (mark == Mark::first)
        archiveFlags = std::string("\x01", 1);  // a volume, no volume number: the first
    else if (mark == Mark::later)
        archiveFlags = std::string("\x03\x02", 2);  // a volume, number 2
    else
        archiveFlags = std::string("\x00", 1);
    // main is three bytes for plain and first and four for later, and mainSize is a single byte
    // holding that length.
    const std::string main = std::string("\x01\x00", 2) + archiveFlags;  // type, header flags, flags
    const std::string mainSize(1, static_cast<char>(main.size()));
    // Only the last byte changes with nextFollows, so this block alone says whether the set goes
    // on.
    const std::string end = std::string("\x03\x05\x00", 3) + (nextFollows ? '\x01' : '\x00');
    // The CRC covers the size byte and the header but not the CRC field itself; for plain or first
    // the file is 8 + 4 + 1 + 3 + 400 + 4 + 4 = 424 bytes.
    return std::string("Rar!\x1a\x07\x01\x00", 8) + littleEndian(crc32Of(mainSize + main), 4) + mainSize + main +
           std::string(400, 'd') + littleEndian(crc32Of(end), 4) + end;
}

// A RAR 4 volume as RAR before 3.0 wrote it: the main header marks no first volume, so the name
// decides.
std::string oldRar4Volume(bool nextFollows)
{
    // The main header's bytes are the same for every call, so all old volumes built here look
    // alike and only their names tell them apart.
    const std::string main = std::string("\x73\x01\x00\x0d\x00", 5) + std::string(6, '\0');
    // The two-byte flag word after the first byte is 1 when another volume follows and 0
    // otherwise.
    const std::string end = std::string("\x7b", 1) + (nextFollows ? std::string("\x01\x00", 2) : std::string(2, '\0')) +
                            std::string("\x07\x00", 2);
    // The RAR 4 signature is seven bytes, one shorter than the RAR 5 one, and each two-byte CRC
    // field keeps only the low 16 bits of the CRC-32 of the bytes after it.
    return std::string("Rar!\x1a\x07\x00", 7) + littleEndian(crc32Of(main) & 0xffff, 2) + main + std::string(400, 'd') +
           littleEndian(crc32Of(end) & 0xffff, 2) + end;
}

// A 7z file of the given length whose start header says so, cut into parts of partSize.
std::vector<std::string> sevenZipParts(std::size_t length, std::size_t partSize)
{
    const std::uint64_t nextSize = 20;
    // The start header is 32 bytes, so header + offset + size adds up to length; for length 500
    // the offset is 500 - 32 - 20 = 448.
    const std::uint64_t nextOffset = length - 32 - nextSize;
    // The two four-byte 'c' runs are not computed, and only the offset and size fields are set to
    // real values.
    std::string whole = std::string("7z\xbc\xaf\x27\x1c\x00\x04", 8) + std::string(4, 'c') +
                        littleEndian(nextOffset, 8) + littleEndian(nextSize, 8) + std::string(4, 'c');
    // Pads with 'p' so the whole file is exactly length bytes long.
    whole += std::string(length - whole.size(), 'p');
    std::vector<std::string> parts;
    // The last part takes what is left, so 500 cut by 200 gives parts of 200, 200 and 100 bytes.
    for (std::size_t at = 0; at < whole.size(); at += partSize)
        parts.push_back(whole.substr(at, partSize));
    return parts;
}

// A zip's end-of-central-directory record on disk number disk.
std::string zipEnd(unsigned disk)
{
    // Four signature bytes, the disk number in two bytes, then sixteen zero bytes, 22 bytes in
    // all.
    return std::string("PK\x05\x06", 4) + littleEndian(disk, 2) + std::string(16, '\0');
}

// A zip of 300 bytes cut into parts of 120: the record lies wholly in the last part.
std::vector<std::string> zipParts()
{
    // 278 + 22 = 300 bytes, cut at 120 and 240, so the last part is 60 bytes and holds the record
    // from offset 278 on.
    const std::string whole = std::string(278, 'z') + zipEnd(0);
    return {whole.substr(0, 120), whole.substr(120, 120), whole.substr(240)};
}

// Both are built once at static initialisation, and the table below and the last test share them.
const std::vector<std::string> sevenZip = sevenZipParts(500, 200);
const std::vector<std::string> cutZip = zipParts();

// One case: the folder's files, the name asked about, and what each ArchiveSet field must then
// hold.
struct SetCase {
    const char* title;
    std::vector<std::pair<std::string, std::string>> files;  // name, contents
    std::string asked;
    SetKind kind;
    PartRole role;
    std::string firstPart;
    std::vector<std::string> parts;
    bool complete;
    // Lets a failing case print only its title instead of the files' bytes.
    friend void PrintTo(const SetCase& c, std::ostream* out) { *out << c.title; }
};

// Each title becomes the test's name through the generator given to INSTANTIATE_TEST_SUITE_P, so
// titles must be unique and use only letters, digits and underscores.
const std::vector<SetCase> setCases = {
    // RAR volumes, the first marked in the main header.
    {"RarFirstVolume",
     {{"x.part1.rar", rar5(Mark::first, true)},
      {"x.part2.rar", rar5(Mark::later, true)},
      {"x.part3.rar", rar5(Mark::later, false)}},
     "x.part1.rar",
     SetKind::rarVolumes,
     PartRole::first,
     "x.part1.rar",
     {"x.part1.rar", "x.part2.rar", "x.part3.rar"},
     true},
    {"RarLaterVolume",
     {{"x.part1.rar", rar5(Mark::first, true)},
      {"x.part2.rar", rar5(Mark::later, true)},
      {"x.part3.rar", rar5(Mark::later, false)}},
     "x.part3.rar",
     SetKind::rarVolumes,
     PartRole::laterPart,
     "x.part1.rar",
     {"x.part1.rar", "x.part2.rar", "x.part3.rar"},
     true},
    {"RarLastVolumeStillToCome",
     {{"x.part1.rar", rar5(Mark::first, true)}, {"x.part2.rar", rar5(Mark::later, true)}},
     "x.part1.rar",
     SetKind::rarVolumes,
     PartRole::first,
     "x.part1.rar",
     {"x.part1.rar", "x.part2.rar"},
     false},
    {"RarFirstVolumeMissing",
     {{"x.part2.rar", rar5(Mark::later, true)}, {"x.part3.rar", rar5(Mark::later, false)}},
     "x.part2.rar",
     SetKind::rarVolumes,
     PartRole::laterPart,
     "x.part1.rar",
     {},
     false},
    {"RarWidthsMixedAreNotOneSet",
     {{"x.part1.rar", rar5(Mark::first, true)},
      {"x.part02.rar", rar5(Mark::later, true)},
      {"x.part03.rar", rar5(Mark::later, false)}},
     "x.part1.rar",
     SetKind::rarVolumes,
     PartRole::first,
     "x.part1.rar",
     {"x.part1.rar"},
     false},
    {"RarWidthsMixedLaterVolumeSeeksItsOwnWidth",
     {{"x.part1.rar", rar5(Mark::first, true)}, {"x.part02.rar", rar5(Mark::later, true)}},
     "x.part02.rar",
     SetKind::rarVolumes,
     PartRole::laterPart,
     "x.part01.rar",
     {},
     false},
    {"RarOldNamesFirst",
     {{"y.rar", oldRar4Volume(true)}, {"y.r00", oldRar4Volume(true)}, {"y.r01", oldRar4Volume(false)}},
     "y.rar",
     SetKind::rarVolumes,
     PartRole::first,
     "y.rar",
     {"y.rar", "y.r00", "y.r01"},
     true},
    {"RarOldNamesLater",
     {{"y.rar", oldRar4Volume(true)}, {"y.r00", oldRar4Volume(true)}, {"y.r01", oldRar4Volume(false)}},
     "y.r00",
     SetKind::rarVolumes,
     PartRole::laterPart,
     "y.rar",
     {"y.rar", "y.r00", "y.r01"},
     true},
    {"RarUnmarkedVolumeTakesItsRoleFromItsNumber",
     {{"z.part1.rar", oldRar4Volume(true)}, {"z.part2.rar", oldRar4Volume(false)}},
     "z.part2.rar",
     SetKind::rarVolumes,
     PartRole::laterPart,
     "z.part1.rar",
     {"z.part1.rar", "z.part2.rar"},
     true},
    {"RarVolumeNamedLikeASpannedZipPart",
     {{"v.rar", oldRar4Volume(true)}, {"v.z01", oldRar4Volume(false)}},
     "v.z01",
     SetKind::rarVolumes,
     PartRole::laterPart,
     "v.rar",
     {"v.rar"},
     false},
    {"PlainRarNamedLikeAVolume",
     {{"notes.part2.rar", rar5(Mark::plain, false)}, {"notes.part1.rar", rar5(Mark::first, true)}},
     "notes.part2.rar",
     SetKind::none,
     PartRole::single,
     "",
     {},
     true},
    {"NoRarAtAll", {{"fake.rar", "not a rar at all"}}, "fake.rar", SetKind::none, PartRole::single, "", {}, true},
    {"RarChineseNames",
     {{"电影.part1.rar", rar5(Mark::first, true)}, {"电影.part2.rar", rar5(Mark::later, false)}},
     "电影.part1.rar",
     SetKind::rarVolumes,
     PartRole::first,
     "电影.part1.rar",
     {"电影.part1.rar", "电影.part2.rar"},
     true},

    // 7-Zip's parts: whole when they add up to the length the start header gives.
    {"SevenZipFirstPart",
     {{"x.7z.001", sevenZip[0]}, {"x.7z.002", sevenZip[1]}, {"x.7z.003", sevenZip[2]}},
     "x.7z.001",
     SetKind::sevenZipParts,
     PartRole::first,
     "x.7z.001",
     {"x.7z.001", "x.7z.002", "x.7z.003"},
     true},
    {"SevenZipLaterPart",
     {{"x.7z.001", sevenZip[0]}, {"x.7z.002", sevenZip[1]}, {"x.7z.003", sevenZip[2]}},
     "x.7z.002",
     SetKind::sevenZipParts,
     PartRole::laterPart,
     "x.7z.001",
     {"x.7z.001", "x.7z.002", "x.7z.003"},
     true},
    {"SevenZipLastPartStillToCome",
     {{"x.7z.001", sevenZip[0]}, {"x.7z.002", sevenZip[1]}},
     "x.7z.001",
     SetKind::sevenZipParts,
     PartRole::first,
     "x.7z.001",
     {"x.7z.001", "x.7z.002"},
     false},
    {"SevenZipPartsAfterAGapAreNotListed",
     {{"x.7z.001", sevenZip[0]}, {"x.7z.003", sevenZip[2]}},
     "x.7z.001",
     SetKind::sevenZipParts,
     PartRole::first,
     "x.7z.001",
     {"x.7z.001"},
     false},
    {"SevenZipFirstPartThatIsNoSevenZipIsLeftToTheArchiver",
     {{"x.7z.001", "no start header"}, {"x.7z.002", "more"}},
     "x.7z.001",
     SetKind::sevenZipParts,
     PartRole::first,
     "x.7z.001",
     {"x.7z.001", "x.7z.002"},
     true},
    {"SevenZipLetterCaseKept",
     {{"X.7Z.001", sevenZip[0]}, {"X.7Z.002", sevenZip[1]}, {"X.7Z.003", sevenZip[2]}},
     "X.7Z.001",
     SetKind::sevenZipParts,
     PartRole::first,
     "X.7Z.001",
     {"X.7Z.001", "X.7Z.002", "X.7Z.003"},
     true},
    {"SevenZipChineseNames",
     {{"照片.7z.001", sevenZip[0]}, {"照片.7z.002", sevenZip[1]}, {"照片.7z.003", sevenZip[2]}},
     "照片.7z.002",
     SetKind::sevenZipParts,
     PartRole::laterPart,
     "照片.7z.001",
     {"照片.7z.001", "照片.7z.002", "照片.7z.003"},
     true},

    // A zip cut into parts: whole when the last part present holds the directory's end.
    {"ZipPartsWhole",
     {{"x.zip.001", cutZip[0]}, {"x.zip.002", cutZip[1]}, {"x.zip.003", cutZip[2]}},
     "x.zip.001",
     SetKind::zipParts,
     PartRole::first,
     "x.zip.001",
     {"x.zip.001", "x.zip.002", "x.zip.003"},
     true},
    {"ZipPartsLastStillToCome",
     {{"x.zip.001", cutZip[0]}, {"x.zip.002", cutZip[1]}},
     "x.zip.001",
     SetKind::zipParts,
     PartRole::first,
     "x.zip.001",
     {"x.zip.001", "x.zip.002"},
     false},
    {"ZipPartBesideAnotherKindsFirstPart",
     {{"x.7z.001", sevenZip[0]}, {"x.zip.002", cutZip[1]}},
     "x.zip.002",
     SetKind::zipParts,
     PartRole::laterPart,
     "x.zip.001",
     {},
     false},
    {"SevenZipSetListsNoPartOfAnotherKind",
     {{"x.7z.001", sevenZip[0]}, {"x.zip.002", cutZip[1]}, {"x.7z.002", sevenZip[1]}},
     "x.7z.001",
     SetKind::sevenZipParts,
     PartRole::first,
     "x.7z.001",
     {"x.7z.001", "x.7z.002"},
     false},
    {"ZipPartsChineseNames",
     {{"资料.zip.001", cutZip[0]}, {"资料.zip.002", cutZip[1]}, {"资料.zip.003", cutZip[2]}},
     "资料.zip.001",
     SetKind::zipParts,
     PartRole::first,
     "资料.zip.001",
     {"资料.zip.001", "资料.zip.002", "资料.zip.003"},
     true},

    // A .001 of another kind, and numbered names that are no parts.
    {"OtherKindsFirstPart",
     {{"notes.txt.001", "not an archive of ours"}, {"notes.txt.002", "nor this"}},
     "notes.txt.001",
     SetKind::none,
     PartRole::single,
     "",
     {},
     true},
    {"RarCutIntoNumberedParts",
     {{"x.rar.001", rar5(Mark::plain, false)}},
     "x.rar.001",
     SetKind::none,
     PartRole::single,
     "",
     {},
     true},
    {"NumberZeroIsNoPart", {{"x.7z.000", sevenZip[0]}}, "x.7z.000", SetKind::none, PartRole::single, "", {}, true},

    // Spanned zips: x.zip comes last and counts the parts before it.
    {"SpannedZipNamedByItsLastPart",
     {{"s.z01", "first disk"}, {"s.z02", "second disk"}, {"s.zip", "last disk" + zipEnd(2)}},
     "s.zip",
     SetKind::spannedZip,
     PartRole::first,
     "s.zip",
     {"s.z01", "s.z02", "s.zip"},
     true},
    {"SpannedZipEarlierPart",
     {{"s.z01", "first disk"}, {"s.z02", "second disk"}, {"s.zip", "last disk" + zipEnd(2)}},
     "s.z01",
     SetKind::spannedZip,
     PartRole::laterPart,
     "s.zip",
     {"s.z01", "s.z02", "s.zip"},
     true},
    {"SpannedZipWithAPartMissing",
     {{"s.z01", "first disk"}, {"s.zip", "last disk" + zipEnd(2)}},
     "s.zip",
     SetKind::spannedZip,
     PartRole::first,
     "s.zip",
     {"s.z01", "s.zip"},
     false},
    {"SpannedZipChineseNames",
     {{"资料.z01", "first disk"}, {"资料.zip", "last disk" + zipEnd(1)}},
     "资料.zip",
     SetKind::spannedZip,
     PartRole::first,
     "资料.zip",
     {"资料.z01", "资料.zip"},
     true},
    {"PlainZip",
     {{"a.zip", "a plain zip" + zipEnd(0)}, {"a.z01", "some other file"}},
     "a.zip",
     SetKind::none,
     PartRole::single,
     "",
     {},
     true},
    {"Z01BesideAPlainZipIsNoPart",
     {{"a.zip", "a plain zip" + zipEnd(0)}, {"a.z01", "some other file"}},
     "a.z01",
     SetKind::none,
     PartRole::single,
     "",
     {},
     true},
    {"PartBeyondTheDiskCountIsNoPart",
     {{"s.z01", "first disk"}, {"s.z02", "not counted"}, {"s.zip", "last disk" + zipEnd(1)}},
     "s.z02",
     SetKind::none,
     PartRole::single,
     "",
     {},
     true},
    {"ZipWithoutDirectoryEnd", {{"b.zip", "truncated"}}, "b.zip", SetKind::none, PartRole::single, "", {}, true},
};

// Looks at the folder as the standard library does and notes every read, to show that no part of a
// file is read twice while one name is recognised.
class ReadNotingFolder : public common::FileSystemFolder {
public:
    using FileSystemFolder::FileSystemFolder;
    // Notes each (name, offset) pair before passing the read on to the folder; a pair seen before
    // goes into readTwice. Only a repeat at the same offset counts, so overlapping reads at other
    // offsets are not caught.
    std::string readAt(const std::string& name, std::uint64_t offset, std::size_t size) override
    {
        if (!reads.insert({name, offset}).second)
            readTwice.push_back(name + " at " + std::to_string(offset));
        return FileSystemFolder::readAt(name, offset, size);
    }
    // Every (name, offset) pair read so far, over the whole of one archiveSetOf call.
    std::set<std::pair<std::string, std::uint64_t>> reads;
    // One "name at offset" entry for each repeated read, printed when the check fails.
    std::vector<std::string> readTwice;
};

// Runs the one test below once for each entry of setCases.
class CommonArchiveSet : public ::testing::TestWithParam<SetCase> {};

TEST_P(CommonArchiveSet, IsRecognisedWithThePartsPresent)
{
    // A fresh folder for each case, so files from one case never reach another.
    TemporaryFolder folder;
    for (const auto& [name, contents] : GetParam().files)
        writeFile(folder / name, contents);

    // The view is what archiveSetOf reads through, so every read it makes is noted.
    ReadNotingFolder view(folder.path());
    const ArchiveSet set = common::archiveSetOf(view, GetParam().asked);

    EXPECT_EQ(set.kind, GetParam().kind);
    EXPECT_EQ(set.role, GetParam().role);
    EXPECT_EQ(set.firstPart, GetParam().firstPart);
    EXPECT_EQ(set.parts, GetParam().parts);
    EXPECT_EQ(set.complete, GetParam().complete);
    // The repeated reads are printed on failure so the offending name and offset show.
    EXPECT_TRUE(view.readTwice.empty()) << ::testing::PrintToString(view.readTwice);
}

// Names each instance by its case's title rather than by its index.
INSTANTIATE_TEST_SUITE_P(Sets, CommonArchiveSet, ::testing::ValuesIn(setCases),
                         [](const ::testing::TestParamInfo<SetCase>& info) { return info.param.title; });

// The archiver's view of the same sets: RAR volumes are its unrar library's business.
TEST(CommonSplitSet, StandsForTheNonRarSetsOnly)
{
    // One folder holds a 7z with two of its three parts, a spanned zip of two disks whose record
    // counts one disk before it, and a RAR volume.
    TemporaryFolder folder;
    writeFile(folder / "x.7z.001", sevenZip[0]);
    writeFile(folder / "x.7z.002", sevenZip[1]);
    writeFile(folder / "s.z01", "first disk");
    writeFile(folder / "s.zip", "last disk" + zipEnd(1));
    writeFile(folder / "v.part1.rar", rar5(Mark::first, false));

    // splitSetOf takes a path, not a folder view, and the parts present add up to only 400 of the
    // 500 bytes the start header gives.
    const std::optional<common::SplitSet> sevenZipSet = common::splitSetOf(folder.path(), "x.7z.001");
    ASSERT_TRUE(sevenZipSet.has_value());
    EXPECT_FALSE(sevenZipSet->spanned);
    EXPECT_FALSE(sevenZipSet->complete);
    // The reading order follows the parts' numbers, starting from the name asked.
    EXPECT_EQ(common::partsInReadingOrder("x.7z.001", *sevenZipSet),
              (std::vector<std::string>{"x.7z.001", "x.7z.002"}));

    // zipEnd(1) counts one part before s.zip, and s.z01 is there, so the set is whole.
    const std::optional<common::SplitSet> spanned = common::splitSetOf(folder.path(), "s.zip");
    ASSERT_TRUE(spanned.has_value());
    EXPECT_TRUE(spanned->spanned);
    EXPECT_TRUE(spanned->complete);
    // A spanned zip is read with its numbered disks first and the .zip last.
    EXPECT_EQ(common::partsInReadingOrder("s.zip", *spanned), (std::vector<std::string>{"s.z01", "s.zip"}));

    // Asked by a later part, splitSetOf gives no set, so callers get one only by a set's first
    // name.
    EXPECT_FALSE(common::splitSetOf(folder.path(), "x.7z.002").has_value());
    // A RAR volume set gives no SplitSet at all.
    EXPECT_FALSE(common::splitSetOf(folder.path(), "v.part1.rar").has_value());
}

}  // namespace

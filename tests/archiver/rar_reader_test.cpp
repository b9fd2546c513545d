// The RAR reader against archives of every kind it meets: RAR 4 and RAR 5, Unix and Windows made,
// solid, multi-volume, encrypted, with links, damaged.

#include <gtest/gtest.h>
#include <zlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <clocale>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "archiver/rar4_links.h"
#include "archiver/rar_reader.h"
#include "rar_test_support.h"
#include "tests/support/files.h"
#include "tests/support/temporary_folder.h"

namespace archiver {
namespace {

namespace fs = std::filesystem;
using rar_test::dataDir;
using rar_test::Recorded;
using rar_test::RecordingSink;

// Checked only for cases with rar5Times set, together with a zero nanosecond part.
constexpr time_t rar5FixtureTime = 1614834367;  // 2021-03-04 05:06:07 UTC, set by the fixture script

// What one handed-out entry must look like. Entries are compared by position, so the order must
// match the archive's order.
struct Expected {
    std::string name;
    EntryKind kind = EntryKind::File;
    HostSystem host = HostSystem::Unix;
    std::uint32_t attributes = 0;  // DOS attributes (Windows) or permission bits (Unix)
    std::string linkTarget;
    std::optional<std::string> data;  // the exact bytes, for small files
    // The default -1 only matters for files without data; every builder that leaves data unset
    // except failedFile sets size and crc.
    std::int64_t size = -1;           // size and CRC-32, for large files
    std::uint32_t crc = 0;
    // Anything other than Complete skips every byte check for that entry.
    DataOutcome outcome = DataOutcome::Complete;
};

struct FixtureCase {
    std::string file;
    ReadOutcome outcome;
    std::vector<Expected> entries;
    bool rar5Times = false;  // every entry carries the fixture script's time
};

// The shared builder; the helpers below add bytes, size and CRC, a link target or a failed outcome
// on top of it.
Expected entryOf(std::string name, EntryKind kind, HostSystem host, std::uint32_t attributes)
{
    Expected e;
    e.name = std::move(name);
    e.kind = kind;
    e.host = host;
    e.attributes = attributes;
    return e;
}
Expected file(std::string name, std::uint32_t mode, std::string data)
{
    Expected e = entryOf(std::move(name), EntryKind::File, HostSystem::Unix, mode);
    e.data = std::move(data);
    return e;
}
// For files too large to spell out: the sink's running byte count and CRC-32 are compared instead
// of the bytes.
Expected bigFile(std::string name, std::uint32_t mode, std::int64_t size, std::uint32_t crc,
                 HostSystem host = HostSystem::Unix)
{
    Expected e = entryOf(std::move(name), EntryKind::File, host, mode);
    e.size = size;
    e.crc = crc;
    return e;
}
// The 0644 mode is still compared, but the data is not, because the outcome is not Complete.
Expected failedFile(std::string name, DataOutcome outcome)
{
    Expected e = entryOf(std::move(name), EntryKind::File, HostSystem::Unix, 0644);
    e.outcome = outcome;
    return e;
}
Expected folder(std::string name, std::uint32_t mode = 0755)
{
    return entryOf(std::move(name), EntryKind::Directory, HostSystem::Unix, mode);
}
Expected symlink(std::string name, std::string target, std::uint32_t mode = 0777)
{
    Expected e = entryOf(std::move(name), EntryKind::SymbolicLink, HostSystem::Unix, mode);
    e.linkTarget = std::move(target);
    return e;
}
Expected hardLink(std::string name, std::string target)
{
    Expected e = entryOf(std::move(name), EntryKind::HardLink, HostSystem::Unix, 0644);
    e.linkTarget = std::move(target);
    return e;
}
Expected windowsFile(std::string name, std::uint32_t attributes, std::string data)
{
    Expected e = entryOf(std::move(name), EntryKind::File, HostSystem::Windows, attributes);
    e.data = std::move(data);
    return e;
}
// 0x10 is the DOS directory attribute; Windows folders carry no Unix mode.
Expected windowsFolder(std::string name)
{
    return entryOf(std::move(name), EntryKind::Directory, HostSystem::Windows, 0x10);
}

// 60 lines: the ten with one-digit numbers are 36 bytes and the fifty with two-digit numbers are
// 37, so 2210 bytes in all, the size other tests use as the fit for one whole file.
std::string solidText(char name)
{
    std::string text;
    for (int i = 0; i < 60; ++i)
        text += "solid " + std::string(1, name) + " line " + std::to_string(i) + ": the quick brown fox\n";
    return text;
}

std::string describe(const Entry& e)
{
    return "'" + e.rawName + "'";
}

// The count is asserted first so that indexing both lists by position stays in range. The host
// decides which attribute field is compared: Windows entries must have no Unix mode, Unix entries
// must have one. Every entry, whatever its kind, must carry a modification time.
void expectEntries(const FixtureCase& c, const RecordingSink& sink)
{
    ASSERT_EQ(sink.entries.size(), c.entries.size()) << c.file;
    EXPECT_FALSE(sink.dataStillOpenAtBegin) << c.file;
    for (std::size_t i = 0; i < c.entries.size(); ++i) {
        const Expected& want = c.entries[i];
        const Recorded& got = sink.entries[i];
        SCOPED_TRACE(c.file + " entry " + std::to_string(i) + " " + describe(got.entry));
        EXPECT_EQ(got.entry.rawName, want.name);
        EXPECT_EQ(got.entry.kind, want.kind);
        EXPECT_EQ(got.entry.host, want.host);
        if (want.host == HostSystem::Windows) {
            EXPECT_EQ(got.entry.windowsAttributes, want.attributes);
            EXPECT_FALSE(got.entry.hasUnixMode);
        } else {
            EXPECT_TRUE(got.entry.hasUnixMode);
            EXPECT_EQ(got.entry.unixMode, static_cast<mode_t>(want.attributes));
        }
        EXPECT_EQ(got.entry.linkTarget, want.linkTarget);
        EXPECT_TRUE(got.entry.hasModificationTime);
        if (c.rar5Times) {
            EXPECT_EQ(got.entry.modificationTime.tv_sec, rar5FixtureTime);
            EXPECT_EQ(got.entry.modificationTime.tv_nsec, 0);
        }
        // Folders and links must never have their data asked for; the remaining checks apply only
        // to files.
        if (want.kind != EntryKind::File) {
            EXPECT_FALSE(got.dataWanted);
            continue;
        }
        // Asserted because it is dereferenced next; the sink must also have been told exactly once
        // that the file ended.
        ASSERT_TRUE(got.outcome.has_value());
        EXPECT_EQ(got.finishCalls, 1);
        EXPECT_EQ(*got.outcome, want.outcome);
        if (want.outcome != DataOutcome::Complete)
            continue;
        if (want.data) {
            EXPECT_EQ(got.data, *want.data);
            // The size announced before the data must equal the number of bytes that followed.
            EXPECT_EQ(got.entry.size, static_cast<std::int64_t>(want.data->size()));
        } else {
            EXPECT_EQ(static_cast<std::int64_t>(got.dataSize), want.size);
            EXPECT_EQ(got.dataCrc, want.crc);
            EXPECT_EQ(got.entry.size, want.size);
        }
    }
}

// A new reader per call; it lives only until extractAll returns, which fills the sink and the
// message.
ReadOutcome readArchive(const fs::path& path, RecordingSink& sink, std::string& message)
{
    return makeRarReader(path.string())->extractAll(sink, message);
}

// Switches the process's character type for one test: unrar decodes 8-bit names with it.
class CharacterType {
public:
    // The current LC_CTYPE name is copied into a string right away, because the next setlocale
    // call may overwrite the buffer it points to.
    explicit CharacterType(const char* name) : saved_(std::setlocale(LC_CTYPE, nullptr))
    {
        // When the requested locale is missing, the old one stays in place and ok() reports false.
        ok_ = std::setlocale(LC_CTYPE, name) != nullptr;
    }
    // Restores the saved locale even when an ASSERT leaves the test early.
    ~CharacterType() { std::setlocale(LC_CTYPE, saved_.c_str()); }
    bool ok() const { return ok_; }

private:
    std::string saved_;
    bool ok_ = false;
};

class ArchiverRarFixtures : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(ArchiverRarFixtures, HandsOutEveryEntryAsStored)
{
    const FixtureCase& c = GetParam();
    CharacterType utf8("C.UTF-8");
    RecordingSink sink;
    std::string message;
    EXPECT_EQ(readArchive(dataDir() / c.file, sink, message), c.outcome) << message;
    // Encrypted files are reported one by one by the writer; everything else needs a reason.
    if (c.outcome != ReadOutcome::Ok && !(c.outcome == ReadOutcome::PasswordNeeded && !c.entries.empty())) {
        EXPECT_NE(message, "");
    }
    expectEntries(c, sink);
}

const std::string hello = "Hello, RAR 5!\n";
const std::string readme = "line one\nline two\n";
const std::string rar4Text = "test text document\r\n";
// The same HTML file appears twice in the compress_normal and multivolume archives, each time with
// 20111 bytes and this CRC.
const std::string htmlName = "LibarchiveAddingTest.html";
constexpr std::uint32_t htmlCrc = 0x5e05a663;

// Folders come after their contents because that is the order the archives store them in. The
// unicode archive mixes Windows-made entries with Unix-made ones, and its symlink has mode 0755.
INSTANTIATE_TEST_SUITE_P(
    Archives, ArchiverRarFixtures,
    ::testing::Values(
        FixtureCase{"rar4/test_read_format_rar.rar",
                    ReadOutcome::Ok,
                    {file("test.txt", 0644, rar4Text), symlink("testlink", "test.txt"),
                     file("testdir/test.txt", 0644, rar4Text), folder("testdir"), folder("testemptydir")}},
        FixtureCase{"rar4/test_read_format_rar_compress_normal.rar",
                    ReadOutcome::Ok,
                    {bigFile(htmlName, 0644, 20111, htmlCrc), symlink("testlink", htmlName),
                     file("testdir/test.txt", 0644, rar4Text), bigFile("testdir/" + htmlName, 0644, 20111, htmlCrc),
                     folder("testdir"), folder("testemptydir")}},
        FixtureCase{"rar4/test_read_format_rar_unicode.rar",
                    ReadOutcome::Ok,
                    {windowsFile("表だよ/新しいフォルダ/新規テキスト ドキュメント.txt", 0x20, ""),
                     windowsFile("表だよ/漢字長いファイル名long-filename-in-漢字.txt", 0x20, "kanji"),
                     windowsFolder("表だよ/新しいフォルダ"), windowsFolder("表だよ"),
                     symlink("表だよ/ファイル", "漢字長いファイル名long-filename-in-漢字.txt", 0755),
                     file("abcdefghijklmnopqrsテスト.txt", 0664, "aaaaaaaaaaaaaaa\n")}},
        FixtureCase{"rar4/test_read_format_rar_windows.rar",
                    ReadOutcome::Ok,
                    {windowsFile("testdir/test.txt", 0x20, "test text file\r\n"),
                     windowsFile("test.txt", 0x20, "test text file\r\n"),
                     bigFile("testshortcut.lnk", 0x20, 441, 0x5b5cd737, HostSystem::Windows), windowsFolder("testdir"),
                     windowsFolder("testemptydir")}},
        // One file of 241 MB spread over four volumes, then more files in the last one.
        FixtureCase{"rar4/test_read_format_rar_multivolume.part0001.rar",
                    ReadOutcome::Ok,
                    {bigFile("ppmd_lzss_conversion_test.txt", 0644, 241647978, 0xf72b4477),
                     bigFile(htmlName, 0644, 20111, htmlCrc), symlink("testlink", htmlName),
                     file("testdir/test.txt", 0644, rar4Text), bigFile("testdir/" + htmlName, 0644, 20111, htmlCrc),
                     folder("testdir"), folder("testemptydir")}},
        FixtureCase{"rar5/plain.rar",
                    ReadOutcome::Ok,
                    {file("hello.txt", 0644, hello), file("docs/readme.txt", 0644, readme),
                     file("readonly.txt", 0444, "do not change me\n"), file("run.sh", 0755, "#!/bin/sh\necho run\n"),
                     file("中文名.txt", 0644, "中文内容\n"), folder("docs")},
                    true},
        FixtureCase{"rar5/solid.rar",
                    ReadOutcome::Ok,
                    {file("a.txt", 0644, solidText('a')), file("b.txt", 0644, solidText('b')),
                     file("c.txt", 0644, solidText('c')), file("d.txt", 0644, solidText('d'))},
                    true},
        FixtureCase{"rar5/vol.part1.rar",
                    ReadOutcome::Ok,
                    {bigFile("noise.bin", 0644, 20000, 0x2941bf6c), file("after.txt", 0644, "after the big one\n")},
                    true},
        FixtureCase{"rar5/oldvol.rar", ReadOutcome::Ok, {bigFile("noise.bin", 0644, 12000, 0x30b45008)}, true},
        // Without a password, a partly encrypted archive hands out nothing: that it needs one is
        // known before a plain file is written.
        FixtureCase{"rar5/encrypted.rar", ReadOutcome::PasswordNeeded, {}, true},
        FixtureCase{"rar5/headers.rar", ReadOutcome::PasswordNeeded, {}},
        FixtureCase{"rar5/links.rar",
                    ReadOutcome::Ok,
                    {file("hello.txt", 0644, hello), file("docs/readme.txt", 0644, readme),
                     bigFile("original.bin", 0644, 300, 0x4ae679f3), hardLink("copy.bin", "original.bin"),
                     symlink("link.txt", "hello.txt"), symlink("dirlink", "docs"), symlink("abslink", "/etc/hostname"),
                     hardLink("hard.txt", "hello.txt"), folder("docs")},
                    true},
        FixtureCase{
            "rar5/corrupt.rar",
            ReadOutcome::ChecksumError,
            {failedFile("first.txt", DataOutcome::ChecksumError), file("second.txt", 0644, "second file is fine\n")},
            true}),
    [](const ::testing::TestParamInfo<FixtureCase>& info) {
        // Builds the test name from the path by turning every character that is not a letter or
        // digit into '_', so "rar5/plain.rar" becomes "rar5_plain_rar".
        std::string name;
        for (char c : info.param.file)
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

// encrypted.rar with a sink that declines encrypted files: the outcome is Ok. The encrypted entry
// at index 1 is still listed and flagged, and the plain readme that follows is read. With the
// default sink, the fixture table expects PasswordNeeded and nothing at all.
TEST(ArchiverRarReader, EncryptedEntryIsNotMarkedWhenItsDataIsNotWanted)
{
    RecordingSink sink;
    sink.wantData = [](const Entry& e) { return e.kind == EntryKind::File && !e.encrypted; };
    std::string message;
    EXPECT_EQ(readArchive(dataDir() / "rar5/encrypted.rar", sink, message), ReadOutcome::Ok) << message;
    ASSERT_EQ(sink.entries.size(), 3u);
    EXPECT_TRUE(sink.entries[1].entry.encrypted);
    EXPECT_EQ(sink.entries[2].data, readme);
}

// Old archivers on Chinese Windows stored names as GBK bytes without Unicode names. Those bytes
// must reach the writer unchanged, whatever the character type unrar decodes them with.
TEST(ArchiverRarReader, EightBitNamesArePassedOnAsTheirBytes)
{
    // The same bytes are expected under both locales, so the names must not pass through a
    // locale-dependent conversion.
    for (const char* type : {"C.UTF-8", "C"}) {
        SCOPED_TRACE(type);
        CharacterType characterType(type);
        // The test stops if the locale is not installed, since it would then run under the wrong
        // character type.
        ASSERT_TRUE(characterType.ok());
        RecordingSink sink;
        std::string message;
        EXPECT_EQ(readArchive(dataDir() / "rar4/gbk_names.rar", sink, message), ReadOutcome::Ok) << message;
        ASSERT_EQ(sink.entries.size(), 2u);
        EXPECT_EQ(sink.entries[0].entry.rawName, "\xD6\xD0\xCE\xC4.txt");                   // 中文.txt
        // The stored separator arrives as '/', while the bytes on either side of it are unchanged.
        EXPECT_EQ(sink.entries[1].entry.rawName, "\xC4\xBF\xC2\xBC/\xCB\xB5\xC3\xF7.txt");  // 目录\说明.txt
        EXPECT_EQ(sink.entries[0].entry.host, HostSystem::Windows);
        EXPECT_EQ(sink.entries[0].entry.windowsAttributes, 0x20u);
        // 0x21 is the 0x20 of the first file plus the read-only bit 0x01.
        EXPECT_EQ(sink.entries[1].entry.windowsAttributes, 0x21u);  // read-only
        EXPECT_EQ(sink.entries[0].data, "\xD6\xD0\xCE\xC4\xC4\xDA\xC8\xDD\r\n");
        EXPECT_EQ(sink.entries[1].data, "read me\r\n");
    }
}

// Under the "C" locale, names taken from Unicode fields still arrive as UTF-8, for both RAR 5 and
// RAR 4.
TEST(ArchiverRarReader, UnicodeNamesDoNotDependOnTheCharacterType)
{
    CharacterType characterType("C");
    RecordingSink sink;
    std::string message;
    EXPECT_EQ(readArchive(dataDir() / "rar5/plain.rar", sink, message), ReadOutcome::Ok) << message;
    ASSERT_NE(sink.find("中文名.txt"), nullptr);
    RecordingSink rar4Sink;
    // The message is reused from the first read and not checked here.
    EXPECT_EQ(readArchive(dataDir() / "rar4/test_read_format_rar_unicode.rar", rar4Sink, message), ReadOutcome::Ok);
    EXPECT_NE(rar4Sink.find("表だよ/漢字長いファイル名long-filename-in-漢字.txt"), nullptr);
}

struct LaterVolumeCase {
    std::string file;
    std::string first;
};

class ArchiverRarLaterVolume : public ::testing::TestWithParam<LaterVolumeCase> {};

// Reading a later volume hands out nothing. The message must hold the first volume's full path,
// built from the same data folder, so that the user can rerun on it.
TEST_P(ArchiverRarLaterVolume, ExtractsNothingAndNamesTheFirstVolume)
{
    RecordingSink sink;
    std::string message;
    EXPECT_EQ(readArchive(dataDir() / GetParam().file, sink, message), ReadOutcome::NotFirstVolume);
    EXPECT_TRUE(sink.entries.empty());
    EXPECT_NE(message.find((dataDir() / GetParam().first).string()), std::string::npos) << message;
}

// part3 leads back to part1 past part2; both .r00 and .r01 lead to .rar; the RAR 4 part number
// keeps its four digits.
INSTANTIATE_TEST_SUITE_P(Sets, ArchiverRarLaterVolume,
                         ::testing::Values(LaterVolumeCase{"rar5/vol.part2.rar", "rar5/vol.part1.rar"},
                                           LaterVolumeCase{"rar5/vol.part3.rar", "rar5/vol.part1.rar"},
                                           LaterVolumeCase{"rar5/oldvol.r00", "rar5/oldvol.rar"},
                                           LaterVolumeCase{"rar5/oldvol.r01", "rar5/oldvol.rar"},
                                           LaterVolumeCase{"rar4/test_read_format_rar_multivolume.part0003.rar",
                                                           "rar4/test_read_format_rar_multivolume.part0001.rar"}));

// RAR 4 keeps a link's target as its data, which the library does not hand out: each volume's link
// headers are found by one walk, however many links there are (an archive of 12,000 links was
// walked 12,000 times, each from the start).
TEST(ArchiverRar4Links, EveryLinkOfAVolumeComesFromOneWalk)
{
    const std::string volume = (dataDir() / "rar4/test_read_format_rar.rar").string();
    const std::string target = "test.txt";  // testlink → test.txt
    // zlib's CRC-32 of the target, starting from 0, which is how the lookup identifies a link's
    // data.
    const auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(target.data()), static_cast<uInt>(target.size())));
    Rar4LinkTargets targets;
    // A hundred lookups of the same link must all be answered from the one walk counted below.
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(targets.targetOf(volume, crc, target.size()), target) << i;
    // Flipping the lowest bit of the CRC, adding one to the size, or asking for size 0 must each
    // miss, rather than return a target that merely resembles the right one.
    EXPECT_EQ(targets.targetOf(volume, crc ^ 1u, target.size()), std::nullopt);
    EXPECT_EQ(targets.targetOf(volume, crc, target.size() + 1), std::nullopt);
    EXPECT_EQ(targets.targetOf(volume, crc, 0), std::nullopt);
    // Still one walk after the three misses: a volume already walked is never walked again, hit or
    // miss.
    EXPECT_EQ(targets.walks(), 1);

    const std::string other = (dataDir() / "rar4/test_read_format_rar_unicode.rar").string();
    // Results are ignored; two lookups on another volume must add exactly one walk.
    targets.targetOf(other, crc, target.size());
    targets.targetOf(other, crc, target.size());
    EXPECT_EQ(targets.walks(), 2);
    // The single-lookup function must find the same target without a Rar4LinkTargets instance.
    EXPECT_EQ(readRar4LinkTarget(volume, crc, target.size()), target);
}

// noise.bin runs into the missing third volume. It is the only entry handed out, it is not
// Complete, and after.txt is never reached.
TEST(ArchiverRarReader, MissingVolumeIsFatalAndNamed)
{
    TemporaryFolder scratch;
    fs::copy_file(dataDir() / "rar5/vol.part1.rar", scratch / "vol.part1.rar");
    fs::copy_file(dataDir() / "rar5/vol.part2.rar", scratch / "vol.part2.rar");
    RecordingSink sink;
    std::string message;
    EXPECT_EQ(readArchive(scratch / "vol.part1.rar", sink, message), ReadOutcome::MissingVolume);
    EXPECT_NE(message.find("vol.part3.rar"), std::string::npos) << message;
    ASSERT_EQ(sink.entries.size(), 1u);
    ASSERT_TRUE(sink.entries[0].outcome.has_value());
    EXPECT_NE(*sink.entries[0].outcome, DataOutcome::Complete);
}

// The reader must find parts 2 and 3 from part 1's name when folder and file names are non-ASCII,
// under either character type.
TEST(ArchiverRarReader, VolumesAreFoundUnderNonAsciiNames)
{
    for (const char* type : {"C.UTF-8", "C"}) {
        SCOPED_TRACE(type);
        CharacterType characterType(type);
        TemporaryFolder scratch;
        const fs::path folder = scratch / "下载 文件";
        fs::create_directory(folder);
        for (int i = 1; i <= 3; ++i) {
            const std::string suffix = ".part" + std::to_string(i) + ".rar";
            // All three parts are copied under new names, so the set is only joined if later names
            // are derived from the name given.
            fs::copy_file(dataDir() / ("rar5/vol" + suffix), folder / ("测试" + suffix));
        }
        RecordingSink sink;
        std::string message;
        EXPECT_EQ(readArchive(folder / "测试.part1.rar", sink, message), ReadOutcome::Ok) << message;
        ASSERT_EQ(sink.entries.size(), 2u);
        EXPECT_EQ(sink.entries[0].dataSize, 20000u);
        EXPECT_EQ(sink.entries[0].dataCrc, 0x2941bf6cu);
        EXPECT_EQ(sink.entries[1].data, "after the big one\n");
    }
}

// No data is wanted, so the large file is not unpacked; the link's target must still be read from
// the renamed fourth volume.
TEST(ArchiverRarReader, Rar4LinkTargetIsReadFromTheVolumeThatHoldsIt)
{
    // In the RAR 4 set the link is in the fourth volume; with that volume renamed the link is still
    // found, through the name unrar opened.
    TemporaryFolder scratch;
    for (int i = 1; i <= 4; ++i) {
        // Builds part0001 to part0004; the fixed "part000" prefix only works for these four
        // single-digit parts.
        const std::string name = "test_read_format_rar_multivolume.part000" + std::to_string(i) + ".rar";
        fs::copy_file(dataDir() / "rar4" / name, scratch / ("set.part" + std::to_string(i) + ".rar"));
    }
    RecordingSink sink;
    sink.wantData = [](const Entry&) { return false; };
    std::string message;
    EXPECT_EQ(readArchive(scratch / "set.part1.rar", sink, message), ReadOutcome::Ok) << message;
    const Recorded* link = sink.find("testlink");
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->entry.kind, EntryKind::SymbolicLink);
    EXPECT_EQ(link->entry.linkTarget, htmlName);
}

// In a solid archive, skipping a.txt and b.txt must not lose the stream state c.txt depends on.
TEST(ArchiverRarReader, SkippedEntriesOfASolidArchiveDoNotDisturbTheRest)
{
    RecordingSink sink;
    sink.wantData = [](const Entry& e) { return e.rawName == "c.txt"; };
    std::string message;
    EXPECT_EQ(readArchive(dataDir() / "rar5/solid.rar", sink, message), ReadOutcome::Ok) << message;
    ASSERT_EQ(sink.entries.size(), 4u);
    EXPECT_FALSE(sink.entries[0].dataWanted);
    EXPECT_EQ(sink.entries[2].data, solidText('c'));
    EXPECT_EQ(sink.entries[2].outcome, DataOutcome::Complete);
}

// Each file is 2210 bytes, so with writes failing after 100 bytes every file fails. Each must
// still end exactly once, and none may be Complete.
TEST(ArchiverRarReader, FailedWriteEndsOnlyThatEntry)
{
    RecordingSink sink;
    sink.failWritesAfter = 100;  // every file is larger
    std::string message;
    readArchive(dataDir() / "rar5/solid.rar", sink, message);
    ASSERT_EQ(sink.entries.size(), 4u);
    for (const Recorded& r : sink.entries) {
        SCOPED_TRACE(r.entry.rawName);
        ASSERT_TRUE(r.outcome.has_value());
        EXPECT_NE(*r.outcome, DataOutcome::Complete);
        EXPECT_EQ(r.finishCalls, 1);
    }
    // And the solid stream is still followed: with writes working again, the last file is whole.
    RecordingSink partial;
    // b.txt is skipped and writes fail only past 2210 bytes, which each file reaches exactly, so
    // d.txt must come out whole after a skipped entry.
    partial.wantData = [](const Entry& e) { return e.rawName != "b.txt"; };
    partial.failWritesAfter = 2210;  // every file fits exactly
    readArchive(dataDir() / "rar5/solid.rar", partial, message);
    ASSERT_EQ(partial.entries.size(), 4u);
    EXPECT_EQ(partial.entries[3].data, solidText('d'));
    EXPECT_EQ(partial.entries[3].outcome, DataOutcome::Complete);
}

// One file that cannot be read as an archive, and the outcome it must give.
struct OpenFailureCase {
    std::string name;
    std::optional<std::string> content;  // nullopt: the file does not exist
    ReadOutcome outcome;
};

class ArchiverRarOpenFailure : public ::testing::TestWithParam<OpenFailureCase> {};

TEST_P(ArchiverRarOpenFailure, IsReportedWithAReason)
{
    TemporaryFolder scratch;
    const fs::path path = scratch / GetParam().name;
    // The file is only created when content is given; without it the path does not exist.
    if (GetParam().content)
        writeFile(path, *GetParam().content);
    RecordingSink sink;
    std::string message;
    EXPECT_EQ(readArchive(path, sink, message), GetParam().outcome);
    EXPECT_NE(message, "");
    EXPECT_TRUE(sink.entries.empty());
}

// A path that does not exist gives CannotOpen; an empty file or plain text gives Fatal.
INSTANTIATE_TEST_SUITE_P(Cases, ArchiverRarOpenFailure,
                         ::testing::Values(OpenFailureCase{"missing.rar", std::nullopt, ReadOutcome::CannotOpen},
                                           OpenFailureCase{"empty.rar", std::string(), ReadOutcome::Fatal},
                                           OpenFailureCase{"text.rar", std::string("just some text\n"),
                                                           ReadOutcome::Fatal}));

TEST(ArchiverRarReader, BareSignatureGivesNoEntries)
{
    // unrar, like the rar tools, takes a RAR 5 signature with nothing after it for an empty archive.
    TemporaryFolder scratch;
    // The length constructor keeps all 8 bytes; built from the literal alone, the string would end
    // at the embedded zero byte.
    writeFile(scratch / "bare.rar", std::string("Rar!\x1a\x07\x01\x00", 8));
    RecordingSink sink;
    std::string message;
    const ReadOutcome outcome = readArchive(scratch / "bare.rar", sink, message);
    // Either outcome passes; what matters is that nothing is handed out.
    EXPECT_TRUE(outcome == ReadOutcome::Ok || outcome == ReadOutcome::Fatal);
    EXPECT_TRUE(sink.entries.empty());
}

TEST(ArchiverRarReader, ReadingAHugeSetKeepsMemoryBounded)
{
    // 241 MB come out of the RAR 4 set; the reader must pass them on, not gather them.
    rusage before{};
    // ru_maxrss is a peak and, on Linux, counted in KiB, so the difference is how far the peak
    // rose during the read.
    getrusage(RUSAGE_SELF, &before);
    RecordingSink sink;
    std::string message;
    ASSERT_EQ(readArchive(dataDir() / "rar4/test_read_format_rar_multivolume.part0001.rar", sink, message),
              ReadOutcome::Ok);
    // The 241647978 bytes of the first entry went through the sink, far more than the 96 × 1024
    // KiB allowed, so gathering them would fail the check below.
    ASSERT_EQ(sink.entries[0].dataSize, 241647978u);
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    const long grownKiB = after.ru_maxrss - before.ru_maxrss;
    EXPECT_LT(grownKiB, 96 * 1024) << "peak memory grew by " << grownKiB << " KiB";
}

// Damaged archives: cut short or with a byte changed, at many places. Whatever the damage, the
// reader ends, and an entry it calls complete is one that the intact archive holds.
class ArchiverRarDamaged : public ::testing::TestWithParam<std::string> {};

// Fixed small offsets cover the header area, fifteen sixteenths of the size spread across the
// body, and six offsets close to the end. For a 100-byte file the spread gives 6, 12 … 93, and the
// end gives 60, 80, 92, 93, 98, 99. Repeats are kept and simply run the same damage again.
std::vector<std::size_t> damageOffsets(std::size_t size)
{
    std::vector<std::size_t> offsets{0, 1, 6, 7, 8, 12, 20, 24, 32, 40, 50, 64};
    for (std::size_t part = 1; part < 16; ++part)
        offsets.push_back(size * part / 16);
    for (std::size_t back : {40u, 20u, 8u, 7u, 2u, 1u}) {
        // The check keeps size − back from wrapping around for files shorter than back.
        if (size > back)
            offsets.push_back(size - back);
    }
    std::vector<std::size_t> inside;
    // Offsets at or past the end are dropped, so that flipped[offset] below stays in range.
    for (std::size_t o : offsets)
        if (o < size)
            inside.push_back(o);
    return inside;
}

// A damaged header can turn a RAR 4 link into a file whose data is the target: that is data the
// archive holds too.
bool holds(const RecordingSink& intact, const Recorded& r)
{
    // A damaged entry counts as held if any intact entry has the same byte count and CRC, whatever
    // its name or position.
    for (const Recorded& original : intact.entries) {
        if (original.dataSize == r.dataSize && original.dataCrc == r.dataCrc)
            return true;
        if (original.entry.kind == EntryKind::SymbolicLink && original.entry.linkTarget == r.data)
            return true;
    }
    return false;
}

// Only entries reported Complete are checked; failed ones may hold any bytes. Each must have ended
// exactly once.
void expectOnlyIntactDataComplete(const RecordingSink& intact, const RecordingSink& damaged, const std::string& what)
{
    for (const Recorded& r : damaged.entries) {
        if (!r.outcome || *r.outcome != DataOutcome::Complete)
            continue;
        const bool found = holds(intact, r);
        EXPECT_TRUE(found) << what << ": '" << r.entry.rawName << "' complete with data the archive does not hold";
        EXPECT_EQ(r.finishCalls, 1) << what;
    }
}

TEST_P(ArchiverRarDamaged, NeverCrashesNorHandsOutWrongData)
{
    // Asserted non-empty so that the offsets exist and indexing the copy is in range.
    const std::string original = readFile(dataDir() / GetParam());
    ASSERT_FALSE(original.empty());
    // The reference declines encrypted files' data, so that a partly encrypted archive (which asks
    // for a password before anything else) still hands out every plain file it holds.
    RecordingSink intact;
    intact.wantData = [](const Entry& e) { return e.kind == EntryKind::File && !e.encrypted; };
    std::string message;
    // The reference outcome is not checked; only the entries it handed out are used as the set of
    // valid data.
    readArchive(dataDir() / GetParam(), intact, message);

    TemporaryFolder scratch;
    const fs::path path = scratch / "damaged.rar";
    // Each offset gives two runs: the archive cut to its first offset bytes (offset 0 gives an
    // empty file), and the whole archive with one byte changed.
    for (std::size_t offset : damageOffsets(original.size())) {
        writeFile(path, original.substr(0, offset));
        RecordingSink cut;
        const ReadOutcome cutOutcome = readArchive(path, cut, message);
        expectOnlyIntactDataComplete(intact, cut, "cut at " + std::to_string(offset));
        // A cut archive must never be reported as Interrupted.
        EXPECT_NE(cutOutcome, ReadOutcome::Interrupted);

        std::string flipped = original;
        // XOR with a nonzero value changes the byte every time.
        flipped[offset] = static_cast<char>(flipped[offset] ^ 0x5a);
        writeFile(path, flipped);
        RecordingSink changed;
        // Any outcome is accepted for a changed byte; only the data reported as Complete is
        // checked.
        readArchive(path, changed, message);
        expectOnlyIntactDataComplete(intact, changed, "byte changed at " + std::to_string(offset));
    }
}

INSTANTIATE_TEST_SUITE_P(Archives, ArchiverRarDamaged,
                         ::testing::Values("rar4/test_read_format_rar.rar", "rar4/test_read_format_rar_windows.rar",
                                           "rar4/test_read_format_rar_unicode.rar",
                                           "rar4/test_read_format_rar_compress_normal.rar", "rar4/gbk_names.rar",
                                           "rar5/plain.rar", "rar5/solid.rar", "rar5/links.rar", "rar5/encrypted.rar",
                                           "rar5/headers.rar", "rar5/vol.part1.rar"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             // Same mapping as the fixture names: every character that is not a
                             // letter or digit becomes '_'.
                             std::string name;
                             for (char c : info.param)
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

}  // namespace
}  // namespace archiver

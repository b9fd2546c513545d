// Names and volume names of RAR archives, as the RAR reader turns them into bytes and paths.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "archiver/rar_names.h"
#include "common/rar_format.h"

namespace archiver {
namespace {

// A name as unrar's wide-character form holds it, paired with the bytes the conversion must give.
struct WideNameCase {
    std::wstring wide;
    std::string bytes;
};

class ArchiverRarNameBytes : public ::testing::TestWithParam<WideNameCase> {};

TEST_P(ArchiverRarNameBytes, AreTheStoredBytes)
{
    const std::wstring& wide = GetParam().wide;
    // The capacity given is the length plus the terminating null, so conversion ends at the
    // terminator, not at the capacity.
    EXPECT_EQ(rarNameToBytes(wide.c_str(), wide.size() + 1), GetParam().bytes);
}

// Names come out as UTF-8. A code point above U+FFFF stored in one wchar_t becomes four bytes. The
// last case splits its literal because 'a' is a hex digit and would otherwise extend the preceding
// \xBD escape.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArchiverRarNameBytes,
    ::testing::Values(WideNameCase{L"plain/name.txt", "plain/name.txt"},
                      WideNameCase{L"表だよ/中文.txt", "表だよ/中文.txt"},
                      WideNameCase{L"emoji \U0001F600", "emoji \xF0\x9F\x98\x80"},
                      // unrar's marker for undecodable 8-bit names, then GBK bytes kept as U+E000 + byte.
                      WideNameCase{std::wstring(L"\xFFFE") + L"\xE0D6\xE0D0\xE0CE\xE0C4.txt", "\xD6\xD0\xCE\xC4.txt"},
                      // The same private-use characters without the marker are real characters.
                      WideNameCase{L"\xE0D6x", "\xEE\x83\x96x"},
                      // Surrogates cannot be encoded: they become U+FFFD.
                      WideNameCase{std::wstring(1, static_cast<wchar_t>(0xD800)) + L"a", "\xEF\xBF\xBD"
                                                                                         "a"}));

// The array has no terminator. With capacity 2 only the first two characters are read and 'c'
// never is, so the result is "ab".
TEST(ArchiverRarNameBytes, StopAtTheCapacity)
{
    const wchar_t unterminated[3] = {L'a', L'b', L'c'};
    EXPECT_EQ(rarNameToBytes(unterminated, 2), "ab");
}

struct LinkCase {
    std::string stored;
    std::string unix;
};

class ArchiverRarWindowsLinks : public ::testing::TestWithParam<LinkCase> {};

// Converts a link target as a Windows archiver stored it into a path written with forward slashes.
TEST_P(ArchiverRarWindowsLinks, UseSlashesAndStayAbsoluteWhenAbsolute)
{
    EXPECT_EQ(windowsLinkTargetToUnix(GetParam().stored), GetParam().unix);
}

INSTANTIATE_TEST_SUITE_P(Cases, ArchiverRarWindowsLinks,
                         ::testing::Values(LinkCase{"..\\docs\\a.txt", "../docs/a.txt"}, LinkCase{"a.txt", "a.txt"},
                                           LinkCase{"\\??\\C:\\Windows", "/C:/Windows"},
                                           LinkCase{"D:\\data", "/D:/data"}, LinkCase{"\\root\\x", "/root/x"}));

struct VolumeCase {
    std::string path;
    // nullopt when the path is not a later volume of a set, including when it already is the
    // first.
    std::optional<std::string> first;
};

class ArchiverRarFirstVolume : public ::testing::TestWithParam<VolumeCase> {};

TEST_P(ArchiverRarFirstVolume, IsNamedFromALaterOne)
{
    EXPECT_EQ(common::rar::firstVolumeName(GetParam().path), GetParam().first);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ArchiverRarFirstVolume,
    ::testing::Values(VolumeCase{"/d/x.part2.rar", "/d/x.part1.rar"}, VolumeCase{"/d/x.part10.rar", "/d/x.part01.rar"},
                      VolumeCase{"x.part07.rar", "x.part01.rar"}, VolumeCase{"/d/x.part0003.rar", "/d/x.part0001.rar"},
                      VolumeCase{"/d/X.PART2.RAR", "/d/X.PART1.RAR"},
                      VolumeCase{"/d/电影.part3.rar", "/d/电影.part1.rar"}, VolumeCase{"/d/x.r00", "/d/x.rar"},
                      VolumeCase{"/d/x.r42", "/d/x.rar"}, VolumeCase{"/d/x.s01", "/d/x.rar"},
                      VolumeCase{"/d/X.R00", "/d/X.RAR"}, VolumeCase{"/d/a.b.r01", "/d/a.b.rar"},
                      VolumeCase{"/d/x.rar", std::nullopt}, VolumeCase{"/d/.part2.rar/x.rar", std::nullopt},
                      VolumeCase{"/d/x.part.rar", std::nullopt}, VolumeCase{"/d/x.r0", std::nullopt},
                      VolumeCase{"/d/x.a00", std::nullopt}));

}  // namespace
// A first volume's name, how many volumes past it to step, and the expected later name, or
// nullopt.
struct LaterVolumeCase {
    std::string first;
    // 1 names the volume right after the first.
    unsigned step;
    std::optional<std::string> later;
};

class RarLaterVolume : public ::testing::TestWithParam<LaterVolumeCase> {};

// The pass finds the rest of a set from its first volume by these names.
TEST_P(RarLaterVolume, IsNamedFromTheFirstOne)
{
    EXPECT_EQ(common::rar::laterVolumeName(GetParam().first, GetParam().step), GetParam().later);
}

// New-style part numbers keep their width but may grow: part9 plus 1 is part10. Old-style names
// fit letter = 'r' + (step − 1) / 100 with two digits (step − 1) % 100. Step 101 gives s00, 900
// gives z99, and 901 would go past 'z', giving nullopt. A name that is neither style also gives
// nullopt.
INSTANTIATE_TEST_SUITE_P(
    Cases, RarLaterVolume,
    ::testing::Values(LaterVolumeCase{"x.part1.rar", 1, "x.part2.rar"},
                      LaterVolumeCase{"x.part01.rar", 9, "x.part10.rar"},
                      LaterVolumeCase{"x.part9.rar", 1, "x.part10.rar"},
                      LaterVolumeCase{"X.PART001.RAR", 2, "X.PART003.RAR"}, LaterVolumeCase{"x.rar", 1, "x.r00"},
                      LaterVolumeCase{"x.rar", 100, "x.r99"}, LaterVolumeCase{"x.rar", 101, "x.s00"},
                      LaterVolumeCase{"X.RAR", 102, "X.S01"}, LaterVolumeCase{"x.rar", 900, "x.z99"},
                      LaterVolumeCase{"x.rar", 901, std::nullopt}, LaterVolumeCase{"x.zip", 1, std::nullopt},
                      // More digits than a 64-bit number holds: counted on all the same.
                      LaterVolumeCase{"x.part99999999999999999999.rar", 1, "x.part100000000000000000000.rar"},
                      LaterVolumeCase{"x.part00000000000000000000000000000000000001.rar", 2,
                                      "x.part00000000000000000000000000000000000003.rar"}));

}  // namespace archiver

// Names in the code pages of Chinese, Japanese and Korean Windows: what each system's decoder makes
// of them (iconv on Linux, Windows' code pages under Wine: the same table runs on both), and which
// code page a set of names is taken to be in.

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "common/name_encoding_choice.h"
#include "common/text_encoding.h"

namespace {

using common::NameEncoding;

const char* nameOf(NameEncoding encoding)
{
    switch (encoding) {
    case NameEncoding::Utf8:
        return "UTF-8";
    case NameEncoding::Gb18030:
        return "GB18030";
    case NameEncoding::Big5:
        return "Big5";
    case NameEncoding::ShiftJis:
        return "Shift_JIS";
    case NameEncoding::Cp949:
        return "CP949";
    }
    return "?";
}

}  // namespace

namespace common {

void PrintTo(NameEncoding encoding, std::ostream* out)
{
    *out << nameOf(encoding);
}

}  // namespace common

namespace {

struct DecodingCase {
    const char* title;
    NameEncoding encoding;
    std::string stored;
    std::string decoded;
};

class NameDecoding : public ::testing::TestWithParam<DecodingCase> {};

TEST_P(NameDecoding, GivesTheCharactersOfTheCodePage)
{
    EXPECT_EQ(common::decodeName(GetParam().stored, GetParam().encoding), GetParam().decoded);
}

INSTANTIATE_TEST_SUITE_P(
    Table, NameDecoding,
    ::testing::Values(
        DecodingCase{"Utf8IsKept", NameEncoding::Utf8, "名字/a.txt", "名字/a.txt"},
        DecodingCase{"Utf8FallsBackToGbk", NameEncoding::Utf8, "\xD6\xD0\xCE\xC4.txt", "中文.txt"},
        DecodingCase{"Gbk", NameEncoding::Gb18030, "\xD6\xD0\xCE\xC4.txt", "中文.txt"},
        // 淺 is 9C 5C: its second byte is no "\".
        DecodingCase{"GbkSecondByteBackslash", NameEncoding::Gb18030, "\x9C\x5C\xD5\x84", "淺談"},
        DecodingCase{"Big5", NameEncoding::Big5, "\xBB\xA1\xA9\xFA\\\xC0\xC9\xAE\xD7", "說明\\檔案"},
        // 許 B3 5C, 功 A5 5C, 蓋 BB 5C.
        DecodingCase{"Big5SecondByteBackslash", NameEncoding::Big5, "\xB3\x5C\xA5\x5C\xBB\x5C", "許功蓋"},
        DecodingCase{"ShiftJis", NameEncoding::ShiftJis, "\x83\x65\x83\x58\x83\x67.txt", "テスト.txt"},
        // 表 is 95 5C and ソ 83 5C.
        DecodingCase{"ShiftJisSecondByteBackslash", NameEncoding::ShiftJis, "\x95\x5C\x8E\xA6\\\x83\x5C", "表示\\ソ"},
        // A lone 0x5C is the backslash Windows shows as a yen sign, not U+00A5.
        DecodingCase{"ShiftJisBackslashIsABackslash", NameEncoding::ShiftJis, "a\\b", "a\\b"},
        DecodingCase{"ShiftJisHalfWidthKatakana", NameEncoding::ShiftJis, "\xB9\xDE\xB0\xD1", "ｹﾞｰﾑ"},
        DecodingCase{"Cp949", NameEncoding::Cp949, "\xBB\xE7\xC1\xF8 \xC7\xD1\xB1\xB9\xBE\xEE", "사진 한국어"},
        // What starts no character becomes U+FFFD and the next byte is read again: a "\" after
        // a lead byte that cannot take it stays a "\".
        DecodingCase{"Cp949LeadWithoutTrail", NameEncoding::Cp949, "\xC7\\a", "\xEF\xBF\xBD\\a"},
        DecodingCase{"ShiftJisBadByte", NameEncoding::ShiftJis,
                     "a\xFF"
                     "b",
                     "a\xEF\xBF\xBD"
                     "b"},
        DecodingCase{"Big5CutShort", NameEncoding::Big5, "a\xA4", "a\xEF\xBF\xBD"},
        DecodingCase{"GbkBadByte", NameEncoding::Gb18030,
                     "a\xFF"
                     "b",
                     "a\xEF\xBF\xBD"
                     "b"}),
    [](const ::testing::TestParamInfo<DecodingCase>& info) { return info.param.title; });

struct CodePointCase {
    const char* title;
    NameEncoding encoding;
    std::string stored;
    std::optional<std::u32string> codePoints;  // nothing: some sequence is not a character
};

class NameCodePoints : public ::testing::TestWithParam<CodePointCase> {};

TEST_P(NameCodePoints, AreOnePerCharacterOrNoneForABadSequence)
{
    EXPECT_EQ(common::codePointsOf(GetParam().stored, GetParam().encoding), GetParam().codePoints);
}

INSTANTIATE_TEST_SUITE_P(
    Table, NameCodePoints,
    ::testing::Values(CodePointCase{"Gbk", NameEncoding::Gb18030, "\xD6\xD0/a", U"中/a"},
                      CodePointCase{"Big5", NameEncoding::Big5, "\xA5\x5C", U"功"},
                      CodePointCase{"ShiftJis", NameEncoding::ShiftJis, "\x95\x5C\xB9", U"表ｹ"},
                      CodePointCase{"Cp949", NameEncoding::Cp949, "\xB0\xA1", U"가"},
                      CodePointCase{"Cp949TrailOutOfRange", NameEncoding::Cp949, "\xC7\x5C", std::nullopt},
                      CodePointCase{"ShiftJisBadByte", NameEncoding::ShiftJis, "a\xFF", std::nullopt},
                      CodePointCase{"Big5CutShort", NameEncoding::Big5, "a\xA4", std::nullopt},
                      CodePointCase{"GbkBadByte", NameEncoding::Gb18030, "\xFF", std::nullopt}),
    [](const ::testing::TestParamInfo<CodePointCase>& info) { return info.param.title; });

struct LengthCase {
    const char* title;
    NameEncoding encoding;
    std::string bytes;
    std::vector<std::size_t> lengths;  // of the characters one after the other; 0 where none starts
};

class CharacterLengths : public ::testing::TestWithParam<LengthCase> {};

TEST_P(CharacterLengths, KeepASecondByteBackslashInItsCharacter)
{
    std::vector<std::size_t> lengths;
    for (std::size_t at = 0; at < GetParam().bytes.size();) {
        const std::size_t length = common::characterLength(GetParam().bytes, at, GetParam().encoding);
        lengths.push_back(length);
        at += length == 0 ? 1 : length;
    }
    EXPECT_EQ(lengths, GetParam().lengths);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CharacterLengths,
    ::testing::Values(LengthCase{"GbkTwoAndFour", NameEncoding::Gb18030, "\x9C\x5C\\\x81\x30\x81\x30", {2, 1, 4}},
                      LengthCase{"Big5", NameEncoding::Big5, "\xA5\x5C\\\xA5\x20", {2, 1, 0, 1}},
                      LengthCase{"ShiftJis", NameEncoding::ShiftJis, "\x95\x5C\xB9\\\xA0", {2, 1, 1, 0}},
                      // CP949's second bytes are never 0x5C.
                      LengthCase{"Cp949", NameEncoding::Cp949, "\xB0\xA1\xC7\\", {2, 0, 1}}),
    [](const ::testing::TestParamInfo<LengthCase>& info) { return info.param.title; });

// Which code page a set of names is in. Names are given as stored; each case says why its answer is
// the right one.
struct ChoiceCase {
    const char* title;
    std::vector<std::string> names;
    NameEncoding expected;
};

class NameEncodingChoiceTable : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(NameEncodingChoiceTable, DecidesForAllNamesTogether)
{
    common::NameEncodingChoice choice;
    std::vector<std::string_view> names;
    for (const std::string& name : GetParam().names) {
        choice.add(name);
        names.push_back(name);
    }
    EXPECT_EQ(choice.encoding(), GetParam().expected);
    EXPECT_EQ(common::nameEncodingOf(names), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, NameEncodingChoiceTable,
    ::testing::Values(
        ChoiceCase{"NoNamesAreUtf8", {}, NameEncoding::Utf8},
        ChoiceCase{"AsciiIsUtf8", {"readme.txt", "a\\b.txt"}, NameEncoding::Utf8},
        ChoiceCase{"Utf8WithoutTheMark", {"名字.txt", "사진/a"}, NameEncoding::Utf8},
        ChoiceCase{"Gbk", {"\xD6\xD0\xCE\xC4.txt", "\xD0\xC2\xBD\xA8\xCE\xC4\xBC\xFE\xBC\xD0"}, NameEncoding::Gb18030},
        // "目录" is C4 BF C2 BC, valid UTF-8 ("Ŀ¼"), but "中文" beside it is not.
        ChoiceCase{"ShortGbkNameThatLooksLikeUtf8", {"\xC4\xBF\xC2\xBC", "\xD6\xD0\xCE\xC4"}, NameEncoding::Gb18030},
        ChoiceCase{"GbkSecondByteBackslash", {"\x9C\x5C\xD5\x84.txt", "\xD6\xD0\xCE\xC4"}, NameEncoding::Gb18030},
        // 說明.txt, 檔案: in GBK, user-defined and additional characters.
        ChoiceCase{"Big5", {"\xBB\xA1\xA9\xFA.txt", "\xC0\xC9\xAE\xD7"}, NameEncoding::Big5},
        // 許功蓋, every second byte 0x5C.
        ChoiceCase{"Big5SecondByteBackslash", {"\xB3\x5C\xA5\x5C\xBB\x5C"}, NameEncoding::Big5},
        // テスト.txt, 表示: kana, which GBK has among its additions.
        ChoiceCase{"ShiftJis", {"\x83\x65\x83\x58\x83\x67.txt", "\x95\x5C\x8E\xA6"}, NameEncoding::ShiftJis},
        // ソフト: ソ is 83 5C.
        ChoiceCase{"ShiftJisSecondByteBackslash", {"\x83\x5C\x83\x74\x83\x67"}, NameEncoding::ShiftJis},
        // 사진, 한국어: on the very pairs where GB2312 has its first-level Hanzi, but syllables
        // Korean names are made of, and Hanzi no Chinese name is.
        ChoiceCase{"Cp949", {"\xBB\xE7\xC1\xF8", "\xC7\xD1\xB1\xB9\xBE\xEE"}, NameEncoding::Cp949},
        // B0 B6: 岸 in GBK, 偉 in Big5, 갤 in CP949; all common, none among the most frequent: a
        // tie, and GB18030, the reading these names always had, keeps it.
        ChoiceCase{"TieGoesToGb18030", {"\xB0\xB6"}, NameEncoding::Gb18030},
        // ｹﾞｰﾑ in half-width katakana, as old Japanese systems wrote names, is also a pair of
        // first-level Hanzi in GBK; half-width katakana are too rare in names to outweigh them.
        ChoiceCase{"HalfWidthKatakanaAloneReadsAsGbk", {"\xB9\xDE\xB0\xD1"}, NameEncoding::Gb18030},
        // 꽃잎 (B2 C9 C0 D9) alone reads more plausibly as two frequent Big5 Hanzi; beside 사진 the
        // Korean reading wins for all names together.
        ChoiceCase{"ShortKoreanNameAloneReadsAsBig5", {"\xB2\xC9\xC0\xD9"}, NameEncoding::Big5},
        ChoiceCase{"NamesTogetherDecide", {"\xB2\xC9\xC0\xD9", "\xBB\xE7\xC1\xF8"}, NameEncoding::Cp949},
        // FF is a character in none of them: GB18030, with U+FFFD, as before.
        ChoiceCase{"NothingFitsIsGb18030", {"\xFF\xFF"}, NameEncoding::Gb18030}),
    [](const ::testing::TestParamInfo<ChoiceCase>& info) { return info.param.title; });

// The tie above is a tie, not a narrow win.
TEST(NameEncodingChoice, AnEqualStandingGoesToGb18030)
{
    common::NameEncodingChoice choice;
    choice.add("\xB0\xB6");
    const auto gbk = choice.standingOf(NameEncoding::Gb18030);
    for (const NameEncoding other : {NameEncoding::Big5, NameEncoding::Cp949}) {
        const auto standing = choice.standingOf(other);
        ASSERT_TRUE(standing.fits) << nameOf(other);
        EXPECT_EQ(standing.points * gbk.bytes, gbk.points * standing.bytes) << nameOf(other);
    }
    EXPECT_EQ(choice.encoding(), NameEncoding::Gb18030);
}

// A code page some name does not fit is out, however plausible the others read in it.
TEST(NameEncodingChoice, ANameThatDoesNotFitRulesACodePageOut)
{
    common::NameEncodingChoice choice;
    choice.add("\x83\x65\x83\x58\x83\x67");  // テスト
    EXPECT_EQ(choice.encoding(), NameEncoding::ShiftJis);
    choice.add("\xFD\xFE");  // FD starts no character in Shift_JIS; GBK and CP949 take it
    EXPECT_FALSE(choice.standingOf(NameEncoding::ShiftJis).fits);
    EXPECT_NE(choice.encoding(), NameEncoding::ShiftJis);
}

}  // namespace

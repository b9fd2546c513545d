// Names: cleaned so nothing lands outside the destination, names in the code pages of Chinese,
// Japanese and Korean Windows, and the stem(N).ext rule for -or.

#include <gtest/gtest.h>

#include "archiver/name_cleaning.h"
#include "common/text_encoding.h"
#include "archiver_test_support.h"

namespace {

using namespace archiver_test;
using archiver::cleanName;
using archiver::joinPath;
using archiver::numberedName;
using common::nameAsUtf8;

struct CleaningCase {
    std::string stored;
    std::string cleaned;  // "" when nothing is left
};

class ArchiverNameCleaning : public ::testing::TestWithParam<CleaningCase> {};

TEST_P(ArchiverNameCleaning, KeepsTheNameBelowTheDestination)
{
    EXPECT_EQ(joinPath(cleanName(GetParam().stored)), GetParam().cleaned) << GetParam().stored;
}

INSTANTIATE_TEST_SUITE_P(Table, ArchiverNameCleaning,
                         ::testing::Values(CleaningCase{"../../etc/x", "etc/x"}, CleaningCase{"/abs/x", "abs/x"},
                                           CleaningCase{"C:\\x", "x"}, CleaningCase{"c:/Users/x.txt", "Users/x.txt"},
                                           CleaningCase{"D:relative.txt", "relative.txt"},
                                           CleaningCase{"\\\\server\\share\\x", "server/share/x"},
                                           CleaningCase{"dir\\sub\\file.txt", "dir/sub/file.txt"},
                                           CleaningCase{"./a/./b", "a/b"}, CleaningCase{"a/../b", "b"},
                                           CleaningCase{"a/b/../../../c/d", "c/d"}, CleaningCase{"a//b/", "a/b"},
                                           CleaningCase{"..", ""}, CleaningCase{"../", ""}, CleaningCase{"/", ""},
                                           CleaningCase{"...", "..."}, CleaningCase{"a..b/..c", "a..b/..c"}));

struct NumberingCase {
    std::string name;
    unsigned number;
    std::string numbered;
};

class ArchiverCollisionNames : public ::testing::TestWithParam<NumberingCase> {};

TEST_P(ArchiverCollisionNames, PutTheNumberBeforeTheLastDot)
{
    EXPECT_EQ(numberedName(GetParam().name, GetParam().number), GetParam().numbered);
}

INSTANTIATE_TEST_SUITE_P(Table, ArchiverCollisionNames,
                         ::testing::Values(NumberingCase{"a.tar.gz", 1, "a.tar(1).gz"},
                                           NumberingCase{"README", 1, "README(1)"},
                                           NumberingCase{".bashrc", 1, "(1).bashrc"},
                                           NumberingCase{"photo.jpg", 12, "photo(12).jpg"},
                                           NumberingCase{"trailing.", 2, "trailing(2)."}));

TEST(ArchiverNameDecoding, KeepsUtf8AndDecodesGbk)
{
    EXPECT_EQ(nameAsUtf8("中文/名字.txt"), "中文/名字.txt");
    // "中文.txt" in CP936.
    EXPECT_EQ(nameAsUtf8("\xD6\xD0\xCE\xC4.txt"), "中文.txt");
    // "表" is B1 ED; "欢" is BB B6: GBK's second bytes are not separators.
    EXPECT_EQ(nameAsUtf8("\xBB\xB6\\x"), "欢\\x");
    // A byte that is neither becomes U+FFFD, never dropped silently.
    EXPECT_EQ(nameAsUtf8("a\xFF"
                         "b"),
              "a\xEF\xBF\xBD"
              "b");
}

TEST(ArchiverNames, GbkNamesFromChineseWindowsArriveAsUtf8)
{
    TemporaryFolder work;
    writeHandZip(work / "gbk.zip", {windowsFolder("\xD6\xD0\xCE\xC4\\"),
                                    windowsFile("\xD6\xD0\xCE\xC4\\\xCE\xC4\xBC\xFE.txt", "gbk"),
                                    {"utf8-名字.txt", "utf8", 0, 0x20, 0x0800}});
    const RunResult result = runArchiver({"x", "-ibck", "-or", "-er", "gbk.zip", "out/"}, work.path());
    EXPECT_EQ(result.exitCode, 0) << result.standardError;
    EXPECT_EQ(listTree(work / "out"), (std::vector<std::string>{"utf8-名字.txt", "中文/", "中文/文件.txt"}));
    EXPECT_EQ(readFile(work / "out/中文/文件.txt"), "gbk");
}

// Names not marked as UTF-8 are read one way for the whole zip, in the code page all of them fit most
// plausibly (common/name_encoding_choice.h; its own tests hold the finer cases): a short GBK name can
// be valid UTF-8 by chance ("目录" is C4 BF C2 BC, which as UTF-8 reads "Ŀ¼"), and the second byte
// of a Shift_JIS or Big5 character may be 0x5C, which is then no separator.
struct NameSetCase {
    const char* title;
    std::vector<HandZipEntry> entries;
    std::vector<std::string> tree;
};

class ArchiverNameSet : public ::testing::TestWithParam<NameSetCase> {};

TEST_P(ArchiverNameSet, IsDecodedOneWayForTheWholeArchive)
{
    TemporaryFolder work;
    writeHandZip(work / "names.zip", GetParam().entries);
    const RunResult result = runArchiver({"x", "-or", "names.zip", "out/"}, work.path());
    EXPECT_EQ(result.exitCode, 0) << result.standardError;
    EXPECT_EQ(listTree(work / "out"), GetParam().tree);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ArchiverNameSet,
    ::testing::Values(NameSetCase{"ShortGbkNameThatLooksLikeUtf8",
                                  {windowsFile("\xC4\xBF\xC2\xBC\\a.txt", "a"),
                                   windowsFile("\xD6\xD0\xCE\xC4.txt", "b")},
                                  {"中文.txt", "目录/", "目录/a.txt"}},
                      NameSetCase{"Utf8NamesWithoutTheMark",
                                  {windowsFile("名字.txt", "a"), windowsFile("目录/b.txt", "b")},
                                  {"名字.txt", "目录/", "目录/b.txt"}},
                      NameSetCase{"MarkedUtf8BesideGbk",
                                  {{"名字.txt", "a", 0, 0x20, 0x0800}, windowsFile("\xD6\xD0\xCE\xC4.txt", "b")},
                                  {"中文.txt", "名字.txt"}},
                      // 說明\許功蓋.txt: 許 B3 5C, 功 A5 5C, 蓋 BB 5C.
                      NameSetCase{"Big5SecondBytesThatAreBackslashes",
                                  {windowsFolder("\xBB\xA1\xA9\xFA\\"),
                                   windowsFile("\xBB\xA1\xA9\xFA\\\xB3\x5C\xA5\x5C\xBB\x5C.txt", "b")},
                                  {"說明/", "說明/許功蓋.txt"}},
                      // ソフト\表示.txt: ソ 83 5C, 表 95 5C.
                      NameSetCase{"ShiftJisSecondBytesThatAreBackslashes",
                                  {windowsFolder("\x83\x5C\x83\x74\x83\x67\\"),
                                   windowsFile("\x83\x5C\x83\x74\x83\x67\\\x95\x5C\x8E\xA6.txt", "s")},
                                  {"ソフト/", "ソフト/表示.txt"}},
                      NameSetCase{"Cp949",
                                  {windowsFile("\xBB\xE7\xC1\xF8\\\xC7\xD1\xB1\xB9\xBE\xEE.txt", "k")},
                                  {"사진/", "사진/한국어.txt"}},
                      // 꽃잎 alone reads best as two Big5 Hanzi; beside 사진 the
                      // Korean reading wins for both.
                      NameSetCase{"NamesDecideTogether",
                                  {windowsFile("\xB2\xC9\xC0\xD9.txt", "a"), windowsFile("\xBB\xE7\xC1\xF8.txt", "b")},
                                  {"꽃잎.txt", "사진.txt"}},
                      // B0 B6 is common in GBK, Big5 and CP949 alike: GB18030,
                      // the reading such names always had, keeps it.
                      NameSetCase{"TieGoesToGb18030", {windowsFile("\xB0\xB6.txt", "a")}, {"岸.txt"}},
                      // A Unicode path field names 許功蓋.txt, stored in Big5: the field is taken, and the
                      // stored name has no say in how the name beside it is read, which alone is a tie
                      // and stays GB18030 (counted, the Big5 name would make it 偉.txt).
                      NameSetCase{"UnicodePathFieldWins",
                                  {{"\xB3\x5C\xA5\x5C\xBB\x5C.txt", "a", 0, 0x20, 0, false,
                                    unicodePathField("\xB3\x5C\xA5\x5C\xBB\x5C.txt", "許功蓋.txt")},
                                   windowsFile("\xB0\xB6.txt", "b")},
                                  {"岸.txt", "許功蓋.txt"}}),
    [](const ::testing::TestParamInfo<NameSetCase>& info) { return info.param.title; });

// RAR 4 stores a name in the creating system's 8-bit code page unless it is marked as Unicode: the
// same per-archive decision as for zips. The unrar library takes every 0x5C for a separator; the
// stored name, read in the chosen code page, says which are.
struct Rar4NameSetCase {
    const char* title;
    std::vector<HandRar4File> files;
    std::vector<std::string> tree;
};

class ArchiverRar4NameSet : public ::testing::TestWithParam<Rar4NameSetCase> {};

TEST_P(ArchiverRar4NameSet, IsDecodedOneWayForTheWholeArchive)
{
    TemporaryFolder work;
    writeHandRar4(work / "names.rar", GetParam().files);
    const RunResult result = runArchiver({"x", "-or", "names.rar", "out/"}, work.path());
    EXPECT_EQ(result.exitCode, 0) << result.standardError;
    EXPECT_EQ(listTree(work / "out"), GetParam().tree);
    EXPECT_EQ(readFile(work / "out" / fs::u8path(GetParam().tree.back())), GetParam().files.back().data);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ArchiverRar4NameSet,
    ::testing::Values(Rar4NameSetCase{"ShortGbkNameThatLooksLikeUtf8",
                                      {{"\xD6\xD0\xCE\xC4.txt", "b"}, {"\xC4\xBF\xC2\xBC\\a.txt", "a"}},
                                      {"中文.txt", "目录/", "目录/a.txt"}},
                      Rar4NameSetCase{"Utf8NamesWithoutTheMark",
                                      {{"名字.txt", "a"}, {"目录\\b.txt", "b"}},
                                      {"名字.txt", "目录/", "目录/b.txt"}},
                      Rar4NameSetCase{"MarkedUnicodeBesideGbk",
                                      {{"\xD6\xD0\xCE\xC4.txt", "b"}, {"名字.txt", "a", true}},
                                      {"中文.txt", "名字.txt"}},
                      // 淺 is 9C 5C and 嘰 87 5C: a second byte that is "\" is
                      // no separator.
                      Rar4NameSetCase{"GbkSecondByteThatIsABackslash",
                                      {{"\x9C\x5C\xD5\x84.txt", "t"}, {"\xC4\xBF\xC2\xBC\\\x87\x5C.txt", "j"}},
                                      {"淺談.txt", "目录/", "目录/嘰.txt"}},
                      // 說明\許功蓋.txt: 許 B3 5C, 功 A5 5C, 蓋 BB 5C.
                      Rar4NameSetCase{"Big5SecondBytesThatAreBackslashes",
                                      {{"\xBB\xA1\xA9\xFA\\\xB3\x5C\xA5\x5C\xBB\x5C.txt", "b"}},
                                      {"說明/", "說明/許功蓋.txt"}},
                      // ソフト\表示.txt: ソ 83 5C, 表 95 5C.
                      Rar4NameSetCase{"ShiftJisSecondBytesThatAreBackslashes",
                                      {{"\x83\x5C\x83\x74\x83\x67\\\x95\x5C\x8E\xA6.txt", "s"}},
                                      {"ソフト/", "ソフト/表示.txt"}},
                      Rar4NameSetCase{"Cp949",
                                      {{"\xBB\xE7\xC1\xF8\\\xC7\xD1\xB1\xB9\xBE\xEE.txt", "k"}},
                                      {"사진/", "사진/한국어.txt"}},
                      Rar4NameSetCase{"NamesDecideTogether",
                                      {{"\xB2\xC9\xC0\xD9.txt", "a"}, {"\xBB\xE7\xC1\xF8.txt", "b"}},
                                      {"꽃잎.txt", "사진.txt"}},
                      Rar4NameSetCase{"TieGoesToGb18030", {{"\xB0\xB6.txt", "t"}}, {"岸.txt"}}),
    [](const ::testing::TestParamInfo<Rar4NameSetCase>& info) { return info.param.title; });

TEST(ArchiverNames, EscapingNamesLandInsideTheDestination)
{
    TemporaryFolder work;
    fs::create_directory(work / "dest");
    writeHandZip(work / "escape.zip",
                 {unixFile("../../outside1.txt", "1", 0100644), unixFile("/abs/outside2.txt", "2", 0100644),
                  windowsFile("C:\\Windows\\outside3.txt", "3"), unixFile("ok/../../outside4.txt", "4", 0100644),
                  windowsFile("..\\..\\outside5.txt", "5")});
    const RunResult result = runArchiver({"x", "-or", "escape.zip", "dest/"}, work.path());
    EXPECT_EQ(result.exitCode, 0) << result.standardError;
    EXPECT_EQ(listTree(work / "dest"),
              (std::vector<std::string>{"Windows/", "Windows/outside3.txt", "abs/", "abs/outside2.txt", "outside1.txt",
                                        "outside4.txt", "outside5.txt"}));
    EXPECT_EQ(listTree(work.path()).size(), 9u) << "only escape.zip and dest/ at the top";
}

}  // namespace

// The settings file of the Windows program: what is written comes back as it was, through a new
// store on the same file as in the next run, Chinese and the INI format's own characters included;
// the passwords only sealed with DPAPI, never in the clear, and a plain list of an earlier version
// moved into the sealed one once.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/windows/wide_text.h"
#include "tests/support/windows/test_files.h"
#include "win32/settings_store.h"

using common::widePath;

namespace {

TEST(SettingsStore, WhatIsWrittenComesBackInTheNextRun)
{
    TestFolder folder;
    const std::wstring path = widePath(folder / "autoextract.ini");
    const std::string watched = "D:\\下载 文件\\ 自动解压 ";
    const std::vector<std::string> passwords = {" 前后有空格 ", "a=b;c", "\"quoted\"", "密码", "x,y", "#not a comment"};
    {
        SettingsStore settings(path);
        EXPECT_EQ(settings.rememberedFolder(), "");
        EXPECT_TRUE(settings.rememberedPasswords().empty());
        EXPECT_FALSE(settings.extractsIntoOwnFolder());
        settings.rememberFolder(watched);
        settings.setRememberedPasswords(passwords);
        settings.setExtractIntoOwnFolder(true);
    }
    SettingsStore nextRun(path);
    EXPECT_TRUE(nextRun.extractsIntoOwnFolder());
    nextRun.setExtractIntoOwnFolder(false);
    EXPECT_FALSE(SettingsStore(path).extractsIntoOwnFolder());
    EXPECT_EQ(nextRun.rememberedFolder(), watched);
    EXPECT_EQ(nextRun.rememberedPasswords(), passwords);
    // UTF-16, so Windows' INI functions never fall back to a code page.
    EXPECT_EQ(readFile(folder / "autoextract.ini").substr(0, 2), "\xFF\xFE");
}

TEST(SettingsStore, PasswordsAreAddedAtTheEndOnceAndEmptyOnesAreDropped)
{
    TestFolder folder;
    SettingsStore settings(widePath(folder / "autoextract.ini"));
    settings.setRememberedPasswords({"one", "", "two", "one"});
    EXPECT_EQ(settings.rememberedPasswords(), (std::vector<std::string>{"one", "two"}));
    settings.addRememberedPassword("three");
    settings.addRememberedPassword("two");
    EXPECT_EQ(settings.rememberedPasswords(), (std::vector<std::string>{"one", "two", "three"}));
    settings.setRememberedPasswords({});
    EXPECT_TRUE(settings.rememberedPasswords().empty());
}

TEST(SettingsStore, ADamagedEntryIsDroppedNotMisread)
{
    TestFolder folder;
    const std::string file = folder / "autoextract.ini";
    // Written by hand: the folder not hexadecimal, one password of odd length.
    ASSERT_TRUE(writeFile(file, "[autoextract]\r\nfolder=C:\\x\r\npasswords=6f6e65,abc,74776f\r\n"));
    SettingsStore settings(widePath(file));
    EXPECT_EQ(settings.rememberedFolder(), "");
    EXPECT_EQ(settings.rememberedPasswords(), (std::vector<std::string>{"one", "two"}));
}

// The bytes of text in a UTF-16 file.
std::string utf16(const std::wstring& text)
{
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
}

// Every way the file could show a password: as typed (UTF-16, as the INI file holds its text), and
// in the hexadecimal UTF-8 the earlier versions wrote.
void expectNowhereInFile(const std::string& file, const std::vector<std::string>& passwords)
{
    const std::string bytes = readFile(file);
    for (const std::string& password : passwords) {
        EXPECT_EQ(bytes.find(utf16(common::wideText(password))), std::string::npos) << password;
        std::string hex;
        for (const unsigned char byte : password) {
            static const char digits[] = "0123456789abcdef";
            hex += digits[byte >> 4];
            hex += digits[byte & 0x0F];
        }
        EXPECT_EQ(bytes.find(utf16(common::wideText(hex))), std::string::npos) << password;
    }
}

TEST(SettingsStore, PasswordsAreSealedWithDpapiNeverInTheClear)
{
    TestFolder folder;
    const std::string file = folder / "autoextract.ini";
    const std::vector<std::string> passwords = {"明文不可见", "Secret-3", "another one"};
    {
        SettingsStore settings(widePath(file));
        settings.setRememberedPasswords(passwords);
    }
    EXPECT_EQ(SettingsStore(widePath(file)).rememberedPasswords(), passwords);
    const std::string bytes = readFile(file);
    EXPECT_NE(bytes.find(utf16(L"protectedPasswords=")), std::string::npos);
    expectNowhereInFile(file, passwords);
}

// An earlier version's plain list: moved behind what the sealed list holds, and gone from the file.
TEST(SettingsStore, APlainListOfAnEarlierVersionIsSealedOnceAndRemoved)
{
    TestFolder folder;
    const std::string file = folder / "autoextract.ini";
    {
        SettingsStore settings(widePath(file));
        settings.setRememberedPasswords({"sealed first"});
    }
    // "旧" and "two" in hexadecimal UTF-8, as earlier versions wrote them, beside the sealed list.
    const std::string before = readFile(file);
    ASSERT_TRUE(writeFile(file, before + utf16(L"passwords=e697a7,74776f\r\n")));
    ASSERT_EQ(SettingsStore(widePath(file)).rememberedPasswords(),
              (std::vector<std::string>{"sealed first", "旧", "two"}));
    expectNowhereInFile(file, {"旧", "two"});
    EXPECT_EQ(readFile(file).find(utf16(L"passwords=")), std::string::npos);
    // Once: the next run finds only the sealed list.
    EXPECT_EQ(SettingsStore(widePath(file)).rememberedPasswords(),
              (std::vector<std::string>{"sealed first", "旧", "two"}));
}

// A seal that cannot be opened (damaged, or another user's) is no list rather than a misread one.
TEST(SettingsStore, ASealThatCannotBeOpenedGivesNoPasswords)
{
    TestFolder folder;
    const std::string file = folder / "autoextract.ini";
    ASSERT_TRUE(writeFile(file, "[autoextract]\r\nprotectedPasswords=0102030405060708\r\n"));
    SettingsStore settings(widePath(file));
    EXPECT_TRUE(settings.rememberedPasswords().empty());
    settings.addRememberedPassword("new");
    EXPECT_EQ(SettingsStore(widePath(file)).rememberedPasswords(), std::vector<std::string>{"new"});
}

}  // namespace

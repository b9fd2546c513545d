// The settings file of the Windows program: what is written comes back as it was, through a new
// store on the same file as in the next run, Chinese and the INI format's own characters included.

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
        settings.rememberFolder(watched);
        settings.setRememberedPasswords(passwords);
    }
    SettingsStore nextRun(path);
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

}  // namespace

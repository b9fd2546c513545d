// The Windows window tells of a batch in the notification area while it is not in front: the
// session's events make the balloon (the shell a recording stand-in), and a click on it, through
// the icon's message to the window, brings the window with the record or the password prompt.
// Under Wine on a virtual display, and once with the shell's own Shell_NotifyIconW.

#include <gtest/gtest.h>

#include <windows.h>

#include <shellapi.h>

#include <string>
#include <vector>

#include "common/windows/wide_text.h"
#include "win32/main_window.h"
#include "win32/password_prompt.h"
#include "win32/shell_dialogs.h"

using common::wideText;

namespace {

class Win32Notices : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(window.handle(), nullptr);
        ASSERT_NE(window.balloon(), nullptr);
        window.tellBatchesThrough(*window.balloon(), [this] { return active; });
    }
    void TearDown() override
    {
        for (HWND prompt : openPasswordPrompts())
            ::DestroyWindow(prompt);
        if (const HWND record = recordWindow())
            ::DestroyWindow(record);
    }
    // A pass with its first archive at work, then its end.
    void pass(const PassResult& result)
    {
        window.statusChanged({.kind = SessionStatus::Kind::working, .archive = "x.zip"});
        window.passEnded(result);
    }
    // The shell's balloons, each added icon's text.
    std::vector<std::wstring> balloons() const
    {
        std::vector<std::wstring> texts;
        for (const auto& [action, data] : calls)
            if (action == NIM_ADD)
                texts.emplace_back(data.szInfo);
        return texts;
    }
    // The user clicks the last balloon: the shell sends its icon's message to the window.
    void clickBalloon()
    {
        ASSERT_FALSE(calls.empty());
        ::SendMessageW(window.handle(), noticeIconMessage, calls.back().second.uID, NIN_BALLOONUSERCLICK);
    }
    static HWND recordWindow() { return ::FindWindowExW(nullptr, nullptr, nullptr, wideText("解压记录").c_str()); }

    std::vector<std::pair<DWORD, NOTIFYICONDATAW>> calls;
    bool active = false;
    ShellDialogs dialogs;
    mainWindow window{::GetModuleHandleW(nullptr), dialogs, [this](DWORD action, NOTIFYICONDATAW* data) {
                          calls.emplace_back(action, *data);
                          return TRUE;
                      }};
};

TEST_F(Win32Notices, ABatchIsToldOfOnlyWhileTheWindowIsNotInFront)
{
    active = true;
    pass({1, {0, 1, 0}, "x.zip", {FailureKind::damaged}});
    EXPECT_TRUE(balloons().empty());
    active = false;
    pass({2, {3, 2, 0}, "x.zip", {FailureKind::damaged}});
    EXPECT_EQ(balloons(), std::vector<std::wstring>{wideText("2 个压缩包解压失败：x.zip（文件损坏）…")});
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().second.hWnd, window.handle());
    EXPECT_EQ(calls.back().second.uCallbackMessage, noticeIconMessage);
    EXPECT_NE(calls.back().second.hIcon, nullptr);
}

TEST_F(Win32Notices, AClickOnTheBalloonOfFailuresOpensTheRecord)
{
    pass({1, {0, 2, 0}, "x.zip", {FailureKind::damaged}});
    ASSERT_EQ(balloons().size(), 1u);
    ASSERT_EQ(recordWindow(), nullptr);
    clickBalloon();
    EXPECT_NE(::IsWindowVisible(window.handle()), FALSE);
    const HWND record = recordWindow();
    ASSERT_NE(record, nullptr);
    EXPECT_NE(::IsWindowVisible(record), FALSE);
    // The balloon's icon went with the click.
    EXPECT_EQ(calls.back().first, static_cast<DWORD>(NIM_DELETE));
}

TEST_F(Win32Notices, AClickOnTheBalloonOfAPasswordBringsThePromptForward)
{
    window.showCentred(SW_SHOWMINNOACTIVE);
    openPasswordPrompt(::GetModuleHandleW(nullptr), window.handle(), "机密.zip", false, [](auto) {});
    const std::vector<HWND> prompts = openPasswordPrompts();
    ASSERT_EQ(prompts.size(), 1u);
    pass({1, {0, 0, 1}, "机密.zip", {FailureKind::passwordNeeded}});
    ASSERT_EQ(balloons().size(), 1u);
    clickBalloon();
    EXPECT_EQ(::IsIconic(window.handle()), FALSE);
    EXPECT_EQ(::GetActiveWindow(), prompts[0]);
    EXPECT_EQ(recordWindow(), nullptr);
}

// The shell's own Shell_NotifyIconW: Wine's notification area takes the icon with its balloon;
// the click, as the shell reports it, brings the record, and the icon goes.
TEST(Win32NoticesInTheShell, TheShellTakesTheIconAndItsClickReachesTheWindow)
{
    ShellDialogs dialogs;
    mainWindow window{::GetModuleHandleW(nullptr), dialogs};
    ASSERT_NE(window.balloon(), nullptr);
    window.tellBatchesThrough(*window.balloon(), [] { return false; });
    window.statusChanged({.kind = SessionStatus::Kind::working, .archive = "x.zip"});
    window.passEnded({1, {0, 1, 0}, "x.zip", {FailureKind::damaged}});
    ASSERT_TRUE(window.balloon()->iconShown());
    // The window's first notice has the icon numbered 1.
    ::SendMessageW(window.handle(), noticeIconMessage, 1, NIN_BALLOONUSERCLICK);
    const HWND record = ::FindWindowExW(nullptr, nullptr, nullptr, wideText("解压记录").c_str());
    ASSERT_NE(record, nullptr);
    EXPECT_FALSE(window.balloon()->iconShown());
    ::DestroyWindow(record);
}

}  // namespace

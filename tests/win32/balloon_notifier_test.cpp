// The notification area's balloon as the Windows window shows a notice: one icon for each notice
// with the balloon's texts cut to the shell's fields, a click on the balloon or the icon naming what
// it brings forward, the icon gone with its balloon, an earlier icon's events passed over, and a
// shell without a notification area answered with silence. The shell is a recording stand-in here.

#include <gtest/gtest.h>

#include <windows.h>

#include <shellapi.h>

#include <string>
#include <vector>

#include "common/windows/wide_text.h"
#include "win32/balloon_notifier.h"

namespace {

using common::wideText;

// Any private message number serves; the tests check that it reaches the callback field passed to
// the shell.
constexpr UINT callbackMessage = WM_APP + 7;

// One recorded call: the action and a copy of the structure as it was passed, so that later
// changes by the notifier cannot alter the record.
struct ShellCall {
    DWORD action;
    NOTIFYICONDATAW data;
};

// Stands in for Shell_NotifyIconW: records each call; refuses all when there is no notification area.
struct RecordingShell {
    std::vector<ShellCall> calls;
    bool hasNotificationArea = true;

    // The returned function keeps this pointer. Each test therefore declares the shell before the
    // notifier, so the shell outlives the notifier and its destructor's calls.
    BalloonNotifier::ShellNotify notify()
    {
        return [this](DWORD action, NOTIFYICONDATAW* data) {
            calls.push_back({action, *data});
            // Refusing the calls is how a shell without a notification area answers.
            return hasNotificationArea ? TRUE : FALSE;
        };
    }
    // The action of each call in order, for comparing whole sequences.
    std::vector<DWORD> actions() const
    {
        std::vector<DWORD> done;
        for (const ShellCall& call : calls)
            done.push_back(call.action);
        return done;
    }
};

// The two notices whose click leads somewhere other than the window; both are expected to be shown
// as warnings.
const Notice failures{"解压失败", "2 个压缩包解压失败：x.zip（文件损坏）…", NoticeClick::record};
const Notice password{"等待密码", "1 个压缩包等待密码：密.rar（需要密码）", NoticeClick::passwordPrompt};

TEST(BalloonNotifier, ANoticeIsABalloonFromAnIconOfItsOwn)
{
    // Each notice with its expected balloon level: warning for failures and passwords, information
    // for completion.
    const struct {
        Notice notice;
        DWORD level;
    } cases[] = {
        {failures, NIIF_WARNING},
        {password, NIIF_WARNING},
        {{"处理完毕！", "5 个压缩包解压完成", NoticeClick::window}, NIIF_INFO},
    };
    for (const auto& c : cases) {
        // A new shell and notifier for each case, so the first recorded call is this notice's add.
        RecordingShell shell;
        const HICON icon = ::LoadIconW(nullptr, IDI_APPLICATION);
        BalloonNotifier notifier(nullptr, callbackMessage, icon, shell.notify());
        notifier.show(c.notice);
        ASSERT_EQ(shell.actions(), std::vector<DWORD>{NIM_ADD}) << c.notice.text;
        const NOTIFYICONDATAW& added = shell.calls[0].data;
        EXPECT_EQ(added.cbSize, sizeof(NOTIFYICONDATAW));
        EXPECT_EQ(added.uFlags, static_cast<UINT>(NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_INFO));
        EXPECT_EQ(added.uCallbackMessage, callbackMessage);
        EXPECT_EQ(added.hIcon, icon);
        EXPECT_EQ(std::wstring(added.szTip), wideText("自动解压"));
        EXPECT_EQ(std::wstring(added.szInfoTitle), wideText(c.notice.title));
        EXPECT_EQ(std::wstring(added.szInfo), wideText(c.notice.text));
        // The quiet-time flag is added to each level.
        EXPECT_EQ(added.dwInfoFlags, c.level | NIIF_RESPECT_QUIET_TIME) << c.notice.text;
        EXPECT_TRUE(notifier.iconShown());
    }
}

TEST(BalloonNotifier, TextsTooLongForTheShellsFieldsEndInAnEllipsis)
{
    const std::wstring pair = L"\U0001F4E6";  // 📦, two UTF-16 units
    const struct {
        const char* title;
        std::wstring text;
        std::wstring field;  // of 8 units with its NUL
    } cases[] = {
        {"fits", L"1234567", L"1234567"},
        {"one unit over", L"12345678", L"123456\u2026"},
        {"a pair across the cut stays whole or goes", L"12345" + pair + L"9", L"12345\u2026"},
        {"a pair before the cut stays", L"1234" + pair + L"89", L"1234" + pair + L"\u2026"},
        {"empty", L"", L""},
    };
    // Seven units fit before the NUL. Eight units become six plus the ellipsis. With the pair at
    // units 5 and 6, keeping six would split it, so its first half goes too: "12345…". With the
    // pair at units 4 and 5, six units end on its second half, so it stays.
    for (const auto& c : cases) {
        wchar_t field[8];
        // Filling with '#' shows whether the copy writes its NUL, since any unit left unwritten
        // stays '#'.
        std::fill(std::begin(field), std::end(field), L'#');
        copyCutToFit(field, std::size(field), c.text);
        EXPECT_EQ(std::wstring(field), c.field) << c.title;
    }

    // A name of 300 characters in the 256 units of the balloon's text.
    RecordingShell shell;
    BalloonNotifier notifier(nullptr, callbackMessage, nullptr, shell.notify());
    notifier.show(
        {"解压失败", "1 个压缩包解压失败：" + std::string(300, 'n') + ".zip（文件损坏）", NoticeClick::record});
    ASSERT_EQ(shell.calls.size(), 1u);
    const std::wstring shown(shell.calls[0].data.szInfo);
    // The balloon's text field holds 256 units, so at most 255 are shown with the NUL, the last
    // being the ellipsis.
    EXPECT_EQ(shown.size(), 255u);
    EXPECT_EQ(shown.back(), L'\u2026');
}

TEST(BalloonNotifier, AClickOnTheBalloonOrTheIconNamesWhatComesForwardAndTakesTheIconAway)
{
    // A click on the balloon and a left-button release on the icon must give the same answer.
    for (const UINT event : {static_cast<UINT>(NIN_BALLOONUSERCLICK), static_cast<UINT>(WM_LBUTTONUP)}) {
        RecordingShell shell;
        BalloonNotifier notifier(nullptr, callbackMessage, nullptr, shell.notify());
        notifier.show(password);
        // The icon is named by the uID it was added with.
        const UINT icon = shell.calls[0].data.uID;
        // A mouse move is no click: it gives no answer and leaves the icon in place.
        EXPECT_EQ(notifier.onIconMessage(icon, WM_MOUSEMOVE), std::nullopt);
        EXPECT_EQ(notifier.onIconMessage(icon, event), NoticeClick::passwordPrompt) << event;
        // The click removes the icon with one delete call for the same uID.
        EXPECT_EQ(shell.actions(), (std::vector<DWORD>{NIM_ADD, NIM_DELETE}));
        EXPECT_EQ(shell.calls[1].data.uID, icon);
        EXPECT_FALSE(notifier.iconShown());
        // The icon is gone: nothing more comes of it.
        EXPECT_EQ(notifier.onIconMessage(icon, event), std::nullopt);
    }
}

TEST(BalloonNotifier, ABalloonThatTimesOutOrIsClosedTakesItsIconAway)
{
    // A timeout and a closed balloon both give no answer, but both remove the icon.
    for (const UINT event : {static_cast<UINT>(NIN_BALLOONTIMEOUT), static_cast<UINT>(NIN_BALLOONHIDE)}) {
        RecordingShell shell;
        BalloonNotifier notifier(nullptr, callbackMessage, nullptr, shell.notify());
        notifier.show(failures);
        const UINT icon = shell.calls[0].data.uID;
        EXPECT_EQ(notifier.onIconMessage(icon, event), std::nullopt);
        EXPECT_EQ(shell.actions(), (std::vector<DWORD>{NIM_ADD, NIM_DELETE}));
        EXPECT_FALSE(notifier.iconShown());
        // Once the icon is removed, even a click gives nothing.
        EXPECT_EQ(notifier.onIconMessage(icon, WM_LBUTTONUP), std::nullopt);
    }
}

TEST(BalloonNotifier, TheNextNoticeHasAnIconOfItsOwnWhichTheEarlierOnesEndLeaves)
{
    RecordingShell shell;
    BalloonNotifier notifier(nullptr, callbackMessage, nullptr, shell.notify());
    notifier.show(failures);
    notifier.show(password);
    // Showing a second notice deletes the first icon before adding its own.
    ASSERT_EQ(shell.actions(), (std::vector<DWORD>{NIM_ADD, NIM_DELETE, NIM_ADD}));
    const UINT first = shell.calls[0].data.uID;
    const UINT second = shell.calls[2].data.uID;
    // A new uID lets the notifier tell the first icon's events from the second's.
    ASSERT_NE(first, second);
    // The first balloon's end, come late.
    EXPECT_EQ(notifier.onIconMessage(first, NIN_BALLOONTIMEOUT), std::nullopt);
    EXPECT_EQ(notifier.onIconMessage(first, NIN_BALLOONUSERCLICK), std::nullopt);
    EXPECT_TRUE(notifier.iconShown());
    // Late events of the first icon make no shell call, so the second icon is not deleted.
    EXPECT_EQ(shell.calls.size(), 3u);
    EXPECT_EQ(notifier.onIconMessage(second, NIN_BALLOONUSERCLICK), NoticeClick::passwordPrompt);
}

TEST(BalloonNotifier, WithoutANotificationAreaTheNoticeGoesUnseen)
{
    RecordingShell shell;
    // Every shell call now fails, the add included.
    shell.hasNotificationArea = false;
    {
        // The notifier ends with this block, so any calls from its destructor are recorded before
        // the check below.
        BalloonNotifier notifier(nullptr, callbackMessage, nullptr, shell.notify());
        notifier.show(failures);
        EXPECT_FALSE(notifier.iconShown());
        // The uID of the refused add names no icon that the notifier shows.
        EXPECT_EQ(notifier.onIconMessage(shell.calls[0].data.uID, NIN_BALLOONUSERCLICK), std::nullopt);
    }
    // No icon to take away.
    EXPECT_EQ(shell.actions(), std::vector<DWORD>{NIM_ADD});
}

TEST(BalloonNotifier, TheIconGoesWithTheNotifier)
{
    RecordingShell shell;
    {
        BalloonNotifier notifier(nullptr, callbackMessage, nullptr, shell.notify());
        notifier.show(failures);
    }
    // Destroying the notifier deletes the icon it still shows.
    EXPECT_EQ(shell.actions(), (std::vector<DWORD>{NIM_ADD, NIM_DELETE}));
}

}  // namespace

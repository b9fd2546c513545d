// The Windows window as it renders the session: the label clear of the window's edge with the
// batch's tooltip, the watched box read-only and looking it, Enter in the box starting, a system
// menu without maximising, the password prompt beside the window without taking the focus, and a
// saved password list that lets the session try declined archives again, and 解压到同名文件夹 in the
// context menu, checked as the settings hold it and remembered when clicked. Under Wine, with windows
// that are made but never shown on a screen.

#include <gtest/gtest.h>

#include <windows.h>

#include <iterator>
#include <string>
#include <vector>

#include "common/windows/wide_text.h"
#include "win32/main_window.h"
#include "win32/password_list_window.h"
#include "win32/password_prompt.h"
#include "win32/shell_dialogs.h"
#include "win32/window_parts.h"

using common::utf8Text;

namespace {

// Each test gets a new window made from this module, together with the ShellDialogs that the
// window is given.
class Win32Window : public testing::Test {
protected:
    // If the window could not be made, the test stops before using its handle.
    void SetUp() override { ASSERT_NE(window.handle(), nullptr); }
    void TearDown() override
    {
        // The prompts that a test opens are destroyed here; otherwise a later test would find them
        // in openPasswordPrompts().
        for (HWND prompt : openPasswordPrompts())
            ::DestroyWindow(prompt);
    }

    // Declared before window, so it is built first and outlives the window that is constructed
    // with it.
    ShellDialogs dialogs;
    mainWindow window{::GetModuleHandleW(nullptr), dialogs};
};

// Width in pixels of text as the control draws it, measured with the control's own font selected
// into its DC.
int textWidth(HWND control, const std::string& text)
{
    const HDC dc = ::GetDC(control);
    // The font from WM_GETFONT is selected, and the previous object is put back before the DC is
    // released.
    const HGDIOBJ previous = ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessageW(control, WM_GETFONT, 0, 0)));
    const std::wstring wide = common::wideText(text);
    SIZE size{};
    ::GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
    ::SelectObject(dc, previous);
    ::ReleaseDC(control, dc);
    return size.cx;
}

TEST_F(Win32Window, ALongFailureLosesItsMiddleClearOfTheEdgeAndShowsAllAsTooltip)
{
    // The name alone is far wider than the label, so the window has to cut it.
    const std::string name = std::string(40, 'n') + "中间的名字" + std::string(40, 'm') + ".zip";
    window.statusChanged({SessionStatus::Kind::failed, name, std::nullopt, {FailureKind::damaged}});

    const std::string shown = window.labelText();
    // rfind(prefix, 0) == 0 checks for a prefix: the state's words at the start and the reason at
    // the end must both survive the cut.
    EXPECT_EQ(shown.rfind("解压失败：", 0), 0u) << shown;
    EXPECT_EQ(shown.substr(shown.size() - std::string("（文件损坏）").size()), "（文件损坏）") << shown;
    EXPECT_NE(shown.find("…"), std::string::npos) << shown;
    RECT label{};
    ::GetClientRect(window.标签1, &label);
    // The text must fit inside the label's client width with 16 pixels to spare.
    EXPECT_LE(textWidth(window.标签1, shown), label.right - 16);
    // The tooltip starts with the whole uncut text.
    EXPECT_EQ(window.labelTooltip().rfind("解压失败：" + name + "（文件损坏）", 0), 0u);
}

TEST_F(Win32Window, ABatchShowsItsCountsAndNamesItsFirstFailureInTheTooltip)
{
    // Counts {6, 1, 1}: the label shows them as done, failed and waiting, in that order.
    window.statusChanged({.kind = SessionStatus::Kind::batch,
                          .archive = "坏.zip",
                          .reason = {FailureKind::damaged},
                          .counts = {6, 1, 1}});
    EXPECT_EQ(window.labelText(), "完成 6 个，失败 1 个，1 个等待密码");
    EXPECT_NE(window.labelTooltip().find("坏.zip（文件损坏）"), std::string::npos) << window.labelTooltip();
    // Back to idle while watching, the label shows the watching text instead of the batch counts.
    window.statusChanged({.kind = SessionStatus::Kind::idle, .watching = true});
    EXPECT_EQ(window.labelText(), "正在监视此文件夹");
}

TEST_F(Win32Window, TheWatchedBoxIsReadOnlyAndLooksItAndEnterStarts)
{
    std::vector<std::string> starts;
    // The start callback also reports watching, as the session would, so the window enters its
    // watched state.
    window.setControls({.start = [&](const std::string& box) {
        starts.push_back(box);
        window.watchingChanged(true, box);
    }});
    window.setFolderText("C:\\data\\watched");
    ::SetFocus(window.编辑框1);
    ::SendMessageW(window.handle(), WM_COMMAND, IDOK, 0);
    ASSERT_EQ(starts, std::vector<std::string>{"C:\\data\\watched"});

    EXPECT_NE(::GetWindowLongW(window.编辑框1, GWL_STYLE) & ES_READONLY, 0);
    const HDC dc = ::GetDC(window.编辑框1);
    // A read-only edit asks its parent for colours with WM_CTLCOLORSTATIC; the brush that comes
    // back must be the button face colour.
    const auto brush = reinterpret_cast<HBRUSH>(::SendMessageW(
        window.handle(), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(window.编辑框1)));
    ::ReleaseDC(window.编辑框1, dc);
    EXPECT_EQ(brush, ::GetSysColorBrush(COLOR_BTNFACE));

    // While watched, Enter starts nothing more.
    ::SendMessageW(window.handle(), WM_COMMAND, IDOK, 0);
    // While the folder is watched, the second Enter starts nothing.
    EXPECT_EQ(starts.size(), 1u);
}

TEST_F(Win32Window, NothingOffersToMaximiseTheWindow)
{
    // No maximise box and no sizing frame, but the window can still be minimised.
    EXPECT_EQ(::GetWindowLongW(window.handle(), GWL_STYLE) & (WS_MAXIMIZEBOX | WS_THICKFRAME), 0);
    EXPECT_NE(::GetWindowLongW(window.handle(), GWL_STYLE) & WS_MINIMIZEBOX, 0);
    const HMENU system = ::GetSystemMenu(window.handle(), FALSE);
    ASSERT_NE(system, nullptr);
    // GetMenuState gives -1 for an item that is not in the menu.
    EXPECT_EQ(::GetMenuState(system, SC_MAXIMIZE, MF_BYCOMMAND), static_cast<UINT>(-1));
    EXPECT_EQ(::GetMenuState(system, SC_SIZE, MF_BYCOMMAND), static_cast<UINT>(-1));
    EXPECT_NE(::GetMenuState(system, SC_MINIMIZE, MF_BYCOMMAND), static_cast<UINT>(-1));
}

TEST_F(Win32Window, ThePromptOpensBesideTheWindowWithoutTakingTheFocus)
{
    // The window is shown and in front, so a prompt that took the focus would be seen to.
    window.showCentred(SW_SHOWNORMAL);
    ::SetForegroundWindow(window.handle());
    // The count is set before the prompt opens, so the prompt shows it as soon as it appears.
    showOthersWaiting(2);
    openPasswordPrompt(::GetModuleHandleW(nullptr), window.handle(), "机密.zip", false, [](auto) {});
    const std::vector<HWND> prompts = openPasswordPrompts();
    ASSERT_EQ(prompts.size(), 1u);
    const HWND prompt = prompts[0];
    EXPECT_NE(::IsWindowVisible(prompt), FALSE);
    EXPECT_NE(::GetActiveWindow(), prompt) << "the prompt took the focus";

    RECT main{};
    RECT beside{};
    RECT overlap{};
    ::GetWindowRect(window.handle(), &main);
    ::GetWindowRect(prompt, &beside);
    // IntersectRect gives FALSE when the two rectangles do not overlap.
    EXPECT_EQ(::IntersectRect(&overlap, &main, &beside), FALSE) << "the prompt covers the window";

    EXPECT_EQ(utf8Text(windowTextOf(::GetDlgItem(prompt, 102))), "还有 2 个加密压缩包等待密码");
    // Setting the count to zero clears the text on the prompt that is already open.
    showOthersWaiting(0);
    EXPECT_EQ(utf8Text(windowTextOf(::GetDlgItem(prompt, 102))), "");

    // A click on the label brings it forward.
    window.onLabelClicked();
    EXPECT_EQ(::GetActiveWindow(), prompt);
}

TEST_F(Win32Window, ASavedPasswordListTellsTheSession)
{
    int changes = 0;
    window.setControls({.passwordsChanged = [&changes] { ++changes; }});
    window.openPasswordList();
    // The list window is found by its title among the top-level windows.
    const HWND list = ::FindWindowExW(nullptr, nullptr, nullptr, common::wideText("密码列表").c_str());
    ASSERT_NE(list, nullptr);
    ::SendMessageW(list, WM_COMMAND, IDOK, 0);
    // Confirming the list with IDOK reports exactly one change.
    EXPECT_EQ(changes, 1);
}

// The item as the menu that pops up now shows it: its text, and whether it is checked.
struct MenuItem {
    std::string text;
    bool checked = false;
};

// Builds the context menu anew, so the item reflects the window's current state. An empty,
// unchecked item means the menu or the item was not found.
MenuItem ownFolderItemOf(const mainWindow& window)
{
    const HMENU menu = window.makeContextMenu();
    MenuItem item;
    if (menu == nullptr)
        return item;
    wchar_t text[64] = {};
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_STATE | MIIM_STRING;
    info.dwTypeData = text;
    // cch is counted in characters, the length of text.
    info.cch = static_cast<UINT>(std::size(text));
    if (::GetMenuItemInfoW(menu, ownFolderCommand, FALSE, &info) != 0)
        item = {utf8Text(text), (info.fState & MFS_CHECKED) != 0};
    ::DestroyMenu(menu);
    return item;
}

TEST_F(Win32Window, TheOwnFolderItemIsCheckedAsRememberedAndAClickIsKept)
{
    bool remembered = true;
    std::vector<bool> forwarded;
    window.setControls({.extractIntoOwnFolder = [&forwarded](bool on) { forwarded.push_back(on); }});
    window.setSettings({.extractsIntoOwnFolder = [&remembered] { return remembered; },
                        .setExtractIntoOwnFolder = [&remembered](bool on) { remembered = on; }});

    // The session starts with it off: the remembered choice reaches it with the settings.
    EXPECT_EQ(forwarded, std::vector<bool>{true});
    // The remembered choice is on, so the item is checked.
    MenuItem item = ownFolderItemOf(window);
    EXPECT_EQ(item.text, "解压到同名文件夹");
    EXPECT_TRUE(item.checked);

    ::SendMessageW(window.handle(), WM_COMMAND, MAKEWPARAM(ownFolderCommand, 0), 0);  // a click on it
    // A click flips the remembered choice, passes the new value to the session and unchecks the
    // item.
    EXPECT_FALSE(remembered);
    EXPECT_EQ(forwarded, (std::vector<bool>{true, false}));
    EXPECT_FALSE(window.extractsIntoOwnFolder());
    item = ownFolderItemOf(window);
    EXPECT_FALSE(item.checked);

    ::SendMessageW(window.handle(), WM_COMMAND, MAKEWPARAM(ownFolderCommand, 0), 0);
    // A second click turns the choice back on.
    EXPECT_TRUE(remembered);
    EXPECT_TRUE(ownFolderItemOf(window).checked);
}

}  // namespace

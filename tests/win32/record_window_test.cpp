// The record window as Windows' list view shows it: times whole, the storage path under the watched
// folder, a folder column once the record spans two folders, and whole names in the row's tooltip.
// It needs a display: window_under_wine.sh runs it on its own, after the whole window's test.

#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "common/windows/wide_text.h"
#include "win32/record_window.h"

using common::utf8Text;
using common::wideText;

namespace {

std::string cellText(HWND list, int row, int column)
{
    wchar_t text[1024] = {};
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = 1024;
    ::SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return utf8Text(text);
}

int columnWidth(HWND list, int column)
{
    return static_cast<int>(::SendMessageW(list, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(column), 0));
}

int textWidth(HWND list, const std::string& text)
{
    const std::wstring wide = wideText(text);
    return static_cast<int>(::SendMessageW(list, LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(wide.c_str())));
}

int columnCount(HWND list)
{
    const HWND header = reinterpret_cast<HWND>(::SendMessageW(list, LVM_GETHEADER, 0, 0));
    return static_cast<int>(::SendMessageW(header, HDM_GETITEMCOUNT, 0, 0));
}

std::string infoTip(HWND window, HWND list, int row)
{
    wchar_t text[2048] = {};
    NMLVGETINFOTIPW tip{};
    tip.hdr.hwndFrom = list;
    tip.hdr.idFrom = 0;
    tip.hdr.code = LVN_GETINFOTIPW;
    tip.pszText = text;
    tip.cchTextMax = 2048;
    tip.iItem = row;
    ::SendMessageW(window, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&tip));
    return utf8Text(text);
}

TEST(RecordWindow, ShowsTimesInFullStoragePathsAndWholeNamesInTooltips)
{
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_LISTVIEW_CLASSES};
    ASSERT_TRUE(::InitCommonControlsEx(&controls));
    const auto when = std::chrono::system_clock::now();
    const std::string longName = std::string(80, 'n') + "很长的名字" + std::string(80, 'm') + ".zip";
    std::vector<ExtractionRecord> records = {
        {when, longName, true, {}, "长(1).zip", "C:/下载/甲", RecordKind::handled},
        {when, "机密.rar", false, {FailureKind::passwordCancelled}, "", "C:/下载/甲", RecordKind::passwordCancelled},
    };
    const HWND window = openRecordWindow(::GetModuleHandleW(nullptr), nullptr, [&records] { return records; });
    ASSERT_NE(window, nullptr) << ::GetLastError();
    const HWND list = recordList(window);
    ASSERT_NE(list, nullptr);

    ASSERT_EQ(columnCount(list), 5);
    ASSERT_EQ(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 2);
    const std::string time = cellText(list, 0, 0);
    EXPECT_EQ(time.size(), 19u) << time;
    EXPECT_GE(columnWidth(list, 0), textWidth(list, time));
    EXPECT_EQ(cellText(list, 0, 4), "解压包存放处\\长(1).zip");
    EXPECT_GE(columnWidth(list, 4), textWidth(list, "解压包存放处\\长(1).zip"));
    // The long name is cut short in its column and whole, with its folder, in the row's tooltip.
    EXPECT_LT(columnWidth(list, 1), textWidth(list, longName));
    const std::string tip = infoTip(window, list, 0);
    EXPECT_NE(tip.find("压缩包：C:/下载/甲\\" + longName), std::string::npos) << tip;
    EXPECT_NE(tip.find("存放为：C:/下载/甲\\解压包存放处\\长(1).zip"), std::string::npos) << tip;
    EXPECT_EQ(cellText(list, 1, 2), "未解压");
    EXPECT_EQ(cellText(list, 1, 3), "取消了输入密码");

    // A second folder brings the folder column.
    records.push_back({when, "乙.7z", true, {}, "乙.7z", "D:/乙", RecordKind::handled});
    refreshRecordWindow(window);
    ASSERT_EQ(columnCount(list), 6);
    ASSERT_EQ(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 3);
    EXPECT_EQ(cellText(list, 2, 1), "D:/乙");
    EXPECT_EQ(cellText(list, 2, 2), "乙.7z");
    EXPECT_GE(columnWidth(list, 0), textWidth(list, time));
    ::DestroyWindow(window);
}

// 重试 for the selected row when it is an archive that stayed in the folder, and only then; what the
// session answered is said beside the button.
TEST(RecordWindow, OffersRetryForAnArchiveThatStayedAndSaysWhatCameOfIt)
{
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_LISTVIEW_CLASSES};
    ASSERT_TRUE(::InitCommonControlsEx(&controls));
    const auto when = std::chrono::system_clock::now();
    const std::vector<ExtractionRecord> records = {
        {when, "好.zip", true, {}, "好.zip", "C:/下载", RecordKind::handled},
        {when, "机密.rar", false, {FailureKind::passwordCancelled}, "", "C:/下载", RecordKind::passwordCancelled},
    };
    std::vector<std::string> retried;
    bool accept = true;
    const HWND window = openRecordWindow(
        ::GetModuleHandleW(nullptr), nullptr, [&records] { return records; },
        [&](const std::string& archive) {
            retried.push_back(archive);
            return accept;
        });
    ASSERT_NE(window, nullptr) << ::GetLastError();
    const HWND list = recordList(window);
    const HWND button = recordRetryButton(window);
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(::IsWindowEnabled(button));  // nothing selected
    const auto select = [list](int row) {
        LVITEMW item{};
        item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        item.state = LVIS_SELECTED | LVIS_FOCUSED;
        ::SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    };
    const auto click = [window, button] {
        ::SendMessageW(window, WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(button), BN_CLICKED),
                       reinterpret_cast<LPARAM>(button));
    };
    const auto said = [window] {
        wchar_t text[256] = {};
        ::GetWindowTextW(recordRetryResult(window), text, 256);
        return utf8Text(text);
    };

    select(0);
    EXPECT_FALSE(::IsWindowEnabled(button));  // extracted and filed
    select(1);
    ASSERT_TRUE(::IsWindowEnabled(button));
    click();
    EXPECT_EQ(retried, std::vector<std::string>{"机密.rar"});
    EXPECT_EQ(said(), "下次检查时重试：机密.rar");
    accept = false;  // gone from the folder meanwhile, or watching ended
    click();
    EXPECT_EQ(said(), "无法重试：机密.rar 不在正在监视的文件夹中");
    ::DestroyWindow(window);

    // Without the session's retry the record only shows.
    const HWND shownOnly = openRecordWindow(::GetModuleHandleW(nullptr), nullptr, [&records] { return records; });
    ASSERT_NE(shownOnly, nullptr);
    EXPECT_EQ(recordRetryButton(shownOnly), nullptr);
    ::DestroyWindow(shownOnly);
}

}  // namespace

#include "win32/record_window.h"

#include <commctrl.h>

#include <chrono>
#include <ctime>
#include <cwchar>
#include <memory>
#include <string>

#include "common/windows/wide_text.h"
#include "win32/window_parts.h"

using common::wideText;

namespace {

const wchar_t* const recordClass = L"autoextractRecordWindow";
constexpr UINT_PTR refreshTimer = 1;

struct RecordWindow {
    std::function<std::vector<ExtractionRecord>()> records;
    HWND list = nullptr;
    std::size_t shown = static_cast<std::size_t>(-1);
};

std::wstring timeText(std::chrono::system_clock::time_point when)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    // Only the UI thread calls this, so localtime's shared result is safe here.
    const std::tm* local = std::localtime(&seconds);
    wchar_t text[32] = {};
    if (local != nullptr)
        std::wcsftime(text, 32, L"%Y-%m-%d %H:%M:%S", local);
    return text;
}

void setCell(HWND list, int row, int column, const std::wstring& text)
{
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = row;
    item.iSubItem = column;
    item.pszText = const_cast<wchar_t*>(text.c_str());
    if (column == 0)
        ::SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    else
        ::SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

void refresh(RecordWindow& window)
{
    if (!window.records)
        return;
    const std::vector<ExtractionRecord> records = window.records();
    if (records.size() == window.shown)
        return;  // records are only ever added
    window.shown = records.size();
    ::SendMessageW(window.list, LVM_DELETEALLITEMS, 0, 0);
    for (std::size_t i = 0; i < records.size(); ++i) {
        const ExtractionRecord& record = records[i];
        const int row = static_cast<int>(i);
        setCell(window.list, row, 0, timeText(record.when));
        setCell(window.list, row, 1, wideText(record.archive));
        setCell(window.list, row, 2, record.extracted ? L"处理完毕" : L"解压失败");
        setCell(window.list, row, 3, wideText(record.reason));
        setCell(window.list, row, 4, record.filedAs.empty() ? L"（仍在文件夹中）" : wideText(record.filedAs));
    }
}

bool handle(HWND, RecordWindow& self, UINT message, WPARAM, LPARAM lParam)
{
    switch (message) {
    case WM_SIZE:
        if (self.list != nullptr)
            ::MoveWindow(self.list, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
        return true;
    case WM_TIMER:
        refresh(self);
        return true;
    default:
        return false;
    }
}

}  // namespace

HWND openRecordWindow(HINSTANCE instance, HWND owner, std::function<std::vector<ExtractionRecord>()> records)
{
    if (!registerWindowClass(instance, recordClass, windowProcedureWithState<RecordWindow, handle>, COLOR_WINDOW))
        return nullptr;

    const UINT dpi = ::GetDpiForWindow(owner) != 0 ? ::GetDpiForWindow(owner) : 96;
    const auto scaled = [dpi](int pixels) { return ::MulDiv(pixels, static_cast<int>(dpi), 96); };
    auto state = std::make_unique<RecordWindow>();
    state->records = std::move(records);
    RecordWindow* self = state.get();
    const HWND window = ::CreateWindowExW(0, recordClass, L"解压记录", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                          CW_USEDEFAULT, scaled(640), scaled(320), owner, nullptr, instance, self);
    if (window == nullptr)
        return nullptr;
    state.release();  // the window owns it now and deletes it when it goes

    self->list = ::CreateWindowExW(0, WC_LISTVIEWW, L"", WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_NOSORTHEADER, 0, 0, 0,
                                   0, window, nullptr, instance, nullptr);
    ::SendMessageW(self->list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    const struct {
        const wchar_t* title;
        int width;
    } columns[] = {{L"时间", 140}, {L"压缩包", 160}, {L"结果", 70}, {L"原因", 100}, {L"存放为", 150}};
    for (int i = 0; i < 5; ++i) {
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH;
        column.pszText = const_cast<wchar_t*>(columns[i].title);
        column.cx = scaled(columns[i].width);
        ::SendMessageW(self->list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&column));
    }
    RECT client{};
    ::GetClientRect(window, &client);
    ::MoveWindow(self->list, 0, 0, client.right, client.bottom, FALSE);
    refresh(*self);
    ::SetTimer(window, refreshTimer, 1000, nullptr);
    ::ShowWindow(window, SW_SHOWNORMAL);
    return window;
}

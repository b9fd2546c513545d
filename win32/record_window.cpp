#include "win32/record_window.h"

#include <commctrl.h>

#include <memory>
#include <string>

#include "common/windows/wide_text.h"
#include "extract/window_texts.h"
#include "win32/window_parts.h"

using common::wideText;

namespace {

const wchar_t* const recordClass = L"autoextractRecordWindow";
// Sent to the record window when the session has appended a record.
constexpr UINT refreshMessage = WM_APP + 1;

struct RecordWindow {
    std::function<std::vector<ExtractionRecord>()> records;
    HWND list = nullptr;
    std::size_t shown = static_cast<std::size_t>(-1);
};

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
        const auto cells = window_texts::recordRow(records[i]);
        for (std::size_t column = 0; column < cells.size(); ++column)
            setCell(window.list, static_cast<int>(i), static_cast<int>(column), wideText(cells[column]));
    }
}

bool handle(HWND, RecordWindow& self, UINT message, WPARAM, LPARAM lParam)
{
    switch (message) {
    case WM_SIZE:
        if (self.list != nullptr)
            ::MoveWindow(self.list, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
        return true;
    case refreshMessage:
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
    const HWND window =
        ::CreateWindowExW(0, recordClass, wideText(window_texts::recordTitle).c_str(), WS_OVERLAPPEDWINDOW,
                          CW_USEDEFAULT, CW_USEDEFAULT, scaled(640), scaled(320), owner, nullptr, instance, self);
    if (window == nullptr)
        return nullptr;
    state.release();  // the window owns it now and deletes it when it goes

    self->list = ::CreateWindowExW(0, WC_LISTVIEWW, L"", WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_NOSORTHEADER, 0, 0, 0,
                                   0, window, nullptr, instance, nullptr);
    ::SendMessageW(self->list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    constexpr int columnWidths[] = {140, 160, 70, 100, 150};
    for (std::size_t i = 0; i < window_texts::recordColumns.size(); ++i) {
        std::wstring title = wideText(window_texts::recordColumns[i]);
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH;
        column.pszText = title.data();
        column.cx = scaled(columnWidths[i]);
        ::SendMessageW(self->list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&column));
    }
    RECT client{};
    ::GetClientRect(window, &client);
    ::MoveWindow(self->list, 0, 0, client.right, client.bottom, FALSE);
    refresh(*self);
    ::ShowWindow(window, SW_SHOWNORMAL);
    return window;
}

void refreshRecordWindow(HWND recordWindow)
{
    ::SendMessageW(recordWindow, refreshMessage, 0, 0);
}

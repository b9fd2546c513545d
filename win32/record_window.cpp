/*
 * Shows extraction records in a report-style list view, with an optional row under it holding a 重试
 * button and a result line. The records come from a callback: refresh reads them, compares them
 * with the copy last shown, and only when they differ rebuilds the rows from
 * window_texts::recordTable and refits the columns. refreshRecordWindow triggers this through a
 * private message, so the reload runs inside the window procedure. Selecting a row enables 重试 only
 * when window_texts::offersRetry allows it for that record. The state is created before the window
 * and read back from GWLP_USERDATA by the accessors at the end.
 */
#include "win32/record_window.h"

#include <commctrl.h>

#include <algorithm>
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
constexpr int retryButtonId = 101;

struct RecordWindow {
    std::function<std::vector<ExtractionRecord>()> records;
    std::function<bool(const std::string&)> retry;
    HWND list = nullptr;
    HWND retryButton = nullptr;
    HWND retryResult = nullptr;
    int band = 0;  // the height of the row under the list that holds them
    std::vector<ExtractionRecord> shown;
    // False until the first refresh, so an empty first read still builds the columns even though
    // it equals the empty shown list.
    bool filled = false;
    // Kept so that tooltips and row indices match the rows on screen.
    window_texts::RecordTable table;
    std::wstring infoTip;  // the text of the tooltip last asked for, alive while it shows
};

// Column 0 inserts a new row and the other columns fill it, so each row's first cell must be
// written first. The list view keeps its own copy of the text.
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

int columnCount(HWND list)
{
    const HWND header = reinterpret_cast<HWND>(::SendMessageW(list, LVM_GETHEADER, 0, 0));
    return header != nullptr ? static_cast<int>(::SendMessageW(header, HDM_GETITEMCOUNT, 0, 0)) : 0;
}

// Columns are deleted from the last down so the remaining indices stay valid; each new one starts
// 80 pixels wide until fitColumns sizes it.
void setColumns(HWND list, const std::vector<std::string>& titles)
{
    for (int column = columnCount(list); column > 0; --column)
        ::SendMessageW(list, LVM_DELETECOLUMN, static_cast<WPARAM>(column - 1), 0);
    for (std::size_t i = 0; i < titles.size(); ++i) {
        std::wstring title = wideText(titles[i]);
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH;
        column.pszText = title.data();
        column.cx = 80;
        ::SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&column));
    }
}

// Every column as wide as its widest text and its title, so the time is always whole; a name wider
// than a third of the window is cut short and shows whole in the row's tooltip. The last column
// takes the room that is left.
void fitColumns(HWND list, int columns)
{
    RECT client{};
    ::GetClientRect(list, &client);
    // For example, a 600-pixel client gives a cap of 200, and a 300-pixel one gives 100, raised to
    // 160.
    const int widest = std::max<int>((client.right - client.left) / 3, 160);
    const auto widthOf = [list](int column) {
        return static_cast<int>(::SendMessageW(list, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(column), 0));
    };
    for (int column = 0; column < columns; ++column) {
        // The widest text, then at least the title: USEHEADER alone would give the last column only
        // the room left, however long its text.
        ::SendMessageW(list, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(column), LVSCW_AUTOSIZE);
        const int content = widthOf(column);
        ::SendMessageW(list, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(column), LVSCW_AUTOSIZE_USEHEADER);
        // The larger of content width and header width, so neither the text nor the title is cut.
        int width = std::max(content, widthOf(column));
        // The first and last columns are never capped; only the middle ones are.
        if (column != 0 && column != columns - 1)
            width = std::min(width, widest);
        ::SendMessageW(list, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(column), width);
    }
}

void refresh(RecordWindow& window)
{
    if (!window.records)
        return;
    std::vector<ExtractionRecord> records = window.records();
    // Rows are only added, but with the oldest dropped at the record's limit the count alone does
    // not tell a new record from the one shown.
    if (window.filled && records == window.shown)
        return;
    window.filled = true;
    window.shown = std::move(records);
    window.table = window_texts::recordTable(window.shown);
    ::SendMessageW(window.list, WM_SETREDRAW, FALSE, 0);
    ::SendMessageW(window.list, LVM_DELETEALLITEMS, 0, 0);
    // Columns are rebuilt only when their number changes, such as when the folder column appears.
    if (columnCount(window.list) != static_cast<int>(window.table.columns.size()))
        setColumns(window.list, window.table.columns);
    for (std::size_t row = 0; row < window.table.cells.size(); ++row) {
        const auto& cells = window.table.cells[row];
        for (std::size_t column = 0; column < cells.size(); ++column)
            setCell(window.list, static_cast<int>(row), static_cast<int>(column), wideText(cells[column]));
    }
    // Runs after the rows are filled, because the autosizing measures them.
    fitColumns(window.list, static_cast<int>(window.table.columns.size()));
    ::SendMessageW(window.list, WM_SETREDRAW, TRUE, 0);
    if (!window.table.cells.empty())  // the newest row, which the user came for
        ::SendMessageW(window.list, LVM_ENSUREVISIBLE, window.table.cells.size() - 1, FALSE);
    ::InvalidateRect(window.list, nullptr, TRUE);
}

// The row's tooltip (window_texts::RecordTable::rowTooltips), whose lines the list view breaks at
// "\r\n".
void fillInfoTip(RecordWindow& window, NMLVGETINFOTIPW& tip)
{
    // Nothing is written for a row without a tooltip or for a buffer with no room.
    if (tip.iItem < 0 || static_cast<std::size_t>(tip.iItem) >= window.table.rowTooltips.size() || tip.cchTextMax <= 0)
        return;
    window.infoTip.clear();
    for (const wchar_t c : wideText(window.table.rowTooltips[static_cast<std::size_t>(tip.iItem)])) {
        // Each "\n" becomes "\r\n", so "a\nb" turns into "a\r\nb".
        if (c == L'\n')
            window.infoTip += L'\r';
        window.infoTip += c;
    }
    // One place is kept for the terminator: with cchTextMax 5, a 7-character tip copies 4
    // characters and then the NUL.
    const std::size_t room = static_cast<std::size_t>(tip.cchTextMax) - 1;
    const std::size_t length = std::min(room, window.infoTip.size());
    std::copy_n(window.infoTip.c_str(), length, tip.pszText);
    tip.pszText[length] = L'\0';
}

// The list above, and under it the line that says what 重试 did and the button.
void layOut(RecordWindow& self, int width, int height)
{
    // band is 0 without retry, so the list takes the whole client area.
    if (self.list != nullptr)
        ::MoveWindow(self.list, 0, 0, width, std::max(0, height - self.band), TRUE);
    if (self.retryButton == nullptr)
        return;
    // At 96 DPI band is 36, giving margin 6, button width 72 and height 24; at 144 DPI band is 54,
    // giving 9, 108 and 36.
    const int margin = self.band / 6;
    const int buttonWidth = self.band * 2;
    const int buttonHeight = self.band - 2 * margin;
    ::MoveWindow(self.retryButton, width - buttonWidth - margin, height - self.band + margin, buttonWidth, buttonHeight,
                 TRUE);
    ::MoveWindow(self.retryResult, margin, height - self.band + margin, std::max(0, width - buttonWidth - 3 * margin),
                 buttonHeight, TRUE);
}

// -1 starts the search before the first row; the result is -1 when nothing is selected.
int selectedRow(const RecordWindow& self)
{
    return static_cast<int>(::SendMessageW(self.list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

// The button is disabled when there is no selection or the row lies outside shown.
void offerRetry(RecordWindow& self)
{
    if (self.retryButton == nullptr)
        return;
    const int row = selectedRow(self);
    const bool offered = row >= 0 && static_cast<std::size_t>(row) < self.shown.size() &&
                         window_texts::offersRetry(self.shown[static_cast<std::size_t>(row)]);
    ::EnableWindow(self.retryButton, offered ? TRUE : FALSE);
}

// retry runs synchronously on the UI thread; its result picks the text that
// window_texts::retryText puts in the result line.
void retrySelected(RecordWindow& self)
{
    const int row = selectedRow(self);
    if (row < 0 || static_cast<std::size_t>(row) >= self.shown.size())
        return;
    const std::string& archive = self.shown[static_cast<std::size_t>(row)].archive;
    ::SetWindowTextW(self.retryResult, wideText(window_texts::retryText(archive, self.retry(archive))).c_str());
}

bool handle(HWND, RecordWindow& self, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SIZE:
        // lParam carries the new client width and height.
        layOut(self, LOWORD(lParam), HIWORD(lParam));
        return true;
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header->hwndFrom == self.list && header->code == LVN_GETINFOTIPW) {
            fillInfoTip(self, *reinterpret_cast<NMLVGETINFOTIPW*>(lParam));
            return true;
        }
        // Any item change, including those made by a rebuild, re-checks whether 重试 applies.
        if (header->hwndFrom == self.list && header->code == LVN_ITEMCHANGED) {
            offerRetry(self);
            return true;
        }
        return false;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == retryButtonId && HIWORD(wParam) == BN_CLICKED && self.retry) {
            retrySelected(self);
            return true;
        }
        return false;
    // offerRetry follows refresh because a rebuild deletes every row, and with it the selection.
    case refreshMessage:
        refresh(self);
        offerRetry(self);
        return true;
    default:
        return false;
    }
}

}  // namespace

HWND openRecordWindow(HINSTANCE instance, HWND owner, std::function<std::vector<ExtractionRecord>()> records,
                      std::function<bool(const std::string& archive)> retry)
{
    if (!registerWindowClass(instance, recordClass, windowProcedureWithState<RecordWindow, handle>, COLOR_WINDOW))
        return nullptr;

    // Falls back to 96 when there is no owner or its DPI reads as 0.
    const UINT dpi = owner != nullptr && ::GetDpiForWindow(owner) != 0 ? ::GetDpiForWindow(owner) : 96;
    const auto scaled = [dpi](int pixels) { return ::MulDiv(pixels, static_cast<int>(dpi), 96); };
    auto state = std::make_unique<RecordWindow>();
    state->records = std::move(records);
    state->retry = std::move(retry);
    state->band = state->retry ? scaled(36) : 0;
    RecordWindow* self = state.get();
    const HWND window =
        ::CreateWindowExW(0, recordClass, wideText(window_texts::recordTitle).c_str(), WS_OVERLAPPEDWINDOW,
                          CW_USEDEFAULT, CW_USEDEFAULT, scaled(760), scaled(360), owner, nullptr, instance, self);
    if (window == nullptr)
        return nullptr;
    state.release();  // the window owns it now and deletes it when it goes

    // Created at zero size; layOut gives it its place.
    self->list = ::CreateWindowExW(
        0, WC_LISTVIEWW, L"", WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_NOSORTHEADER | LVS_SINGLESEL | LVS_SHOWSELALWAYS,
        0, 0, 0, 0, window, nullptr, instance, nullptr);
    ::SendMessageW(self->list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
                   LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_INFOTIP | LVS_EX_LABELTIP);
    if (self->retry) {
        // Starts disabled until a row that offers retry is selected.
        self->retryButton = ::CreateWindowExW(0, WC_BUTTONW, wideText(window_texts::retryCaption).c_str(),
                                              WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_DISABLED | BS_PUSHBUTTON, 0, 0, 0,
                                              0, window, reinterpret_cast<HMENU>(retryButtonId), instance, nullptr);
        self->retryResult = ::CreateWindowExW(0, WC_STATICW, L"", WS_CHILD | WS_VISIBLE | SS_LEFT | SS_CENTERIMAGE, 0,
                                              0, 0, 0, window, nullptr, instance, nullptr);
        // A stock font needs no deleting, so nothing in the state holds it.
        const HFONT font = static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
        ::SendMessageW(self->retryButton, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        ::SendMessageW(self->retryResult, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
    // The children are sized here instead of waiting for a WM_SIZE, so they are in place before
    // the first show.
    RECT client{};
    ::GetClientRect(window, &client);
    layOut(*self, client.right, client.bottom);
    // Filled before showing, so the first paint already has the rows.
    refresh(*self);
    ::ShowWindow(window, SW_SHOWNORMAL);
    return window;
}

// SendMessageW waits until the window has reloaded its records.
void refreshRecordWindow(HWND recordWindow)
{
    ::SendMessageW(recordWindow, refreshMessage, 0, 0);
}

namespace {

// Null when the window has no state attached, which the accessors below pass on as null.
const RecordWindow* stateOf(HWND recordWindow)
{
    return reinterpret_cast<const RecordWindow*>(::GetWindowLongPtrW(recordWindow, GWLP_USERDATA));
}

}  // namespace

HWND recordList(HWND recordWindow)
{
    const RecordWindow* state = stateOf(recordWindow);
    return state != nullptr ? state->list : nullptr;
}

HWND recordRetryButton(HWND recordWindow)
{
    const RecordWindow* state = stateOf(recordWindow);
    return state != nullptr ? state->retryButton : nullptr;
}

HWND recordRetryResult(HWND recordWindow)
{
    const RecordWindow* state = stateOf(recordWindow);
    return state != nullptr ? state->retryResult : nullptr;
}

#include "win32/main_window.h"

#include <commctrl.h>
#include <windowsx.h>

#include "common/windows/wide_text.h"
#include "extract/folder_choice.h"
#include "extract/window_texts.h"
#include "win32/password_list_window.h"
#include "win32/password_prompt.h"
#include "win32/record_window.h"
#include "win32/text_fitting.h"
#include "win32/window_parts.h"

using common::utf8Text;
using common::wideText;

namespace {

const wchar_t* const windowClass = L"autoextractMainWindow";
// The style of a fixed window: a title bar, a system menu and a minimise button, no sizing border
// and no maximise button. (Windows still draws a greyed maximise button beside a minimise one;
// the system menu offers neither maximising nor sizing.)
constexpr DWORD windowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr DWORD windowExStyle = WS_EX_CONTROLPARENT;
// Posted to the UI thread when a worker has queued a call.
constexpr UINT runCallsMessage = WM_APP + 1;

struct Place {
    int left, top, width, height;
};
// At 96 DPI, inside the client area.
constexpr Place 编辑框1Place{8, 8, 264, 32};
constexpr Place 按钮1Place{280, 8, 88, 32};
constexpr Place 按钮2Place{280, 48, 88, 32};
constexpr Place 按钮3Place{280, 88, 88, 32};
constexpr Place 标签1Place{0, 56, 280, 56};
// Between the label's text and the window's edge, on either side.
constexpr int labelTextMargin = 8;

int scaled(int pixels, UINT dpi)
{
    return ::MulDiv(pixels, static_cast<int>(dpi), 96);
}

void place(HWND control, const Place& at, UINT dpi)
{
    ::SetWindowPos(control, nullptr, scaled(at.left, dpi), scaled(at.top, dpi), scaled(at.width, dpi),
                   scaled(at.height, dpi), SWP_NOZORDER | SWP_NOACTIVATE);
}

// The system's message font (the default GUI font of dialogs), at dpi.
HFONT messageFont(UINT dpi)
{
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (::SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi) == 0) {
        if (::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0) == 0)
            return nullptr;
        metrics.lfMessageFont.lfHeight = ::MulDiv(metrics.lfMessageFont.lfHeight, static_cast<int>(dpi), 96);
    }
    return ::CreateFontIndirectW(&metrics.lfMessageFont);
}

}  // namespace

mainWindow::mainWindow(HINSTANCE instance, ShellDialogs& dialogs, BalloonNotifier::ShellNotify shellNotify)
    : instance_(instance), dialogs_(dialogs), shellNotify_(std::move(shellNotify))
{
    if (!registerWindowClass(instance, windowClass, &mainWindow::procedure, COLOR_BTNFACE, true))
        return;
    // Its stored place is 50, 50; showCentred() moves it to the middle of its monitor.
    window_ = ::CreateWindowExW(windowExStyle, windowClass, wideText(window_texts::windowTitle).c_str(), windowStyle,
                                50, 50, 380, 154, nullptr, nullptr, instance, this);
}

mainWindow::~mainWindow()
{
    beginDestruction();
    notices_.reset();
    balloon_.reset();
    if (window_ != nullptr)
        ::DestroyWindow(window_);
    if (font_ != nullptr)
        ::DeleteObject(font_);
}

void mainWindow::setControls(SessionControls controls)
{
    if (link_ != nullptr)
        link_->setControls(std::move(controls));
}

std::shared_ptr<SessionEvents> mainWindow::events()
{
    return link_ != nullptr ? link_->eventsFor(*this) : nullptr;
}

std::shared_ptr<UiThreadHandOff> mainWindow::uiThread() const
{
    return link_ != nullptr ? link_->handOff() : nullptr;
}

LRESULT CALLBACK mainWindow::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        auto* self = static_cast<mainWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->window_ = window;
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<mainWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr)
        return ::DefWindowProcW(window, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        // The last message: the object no longer has a window.
        ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        self->window_ = nullptr;
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
    return self->onMessage(message, wParam, lParam);
}

LRESULT mainWindow::onMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        makeControls();
        // The window cannot be maximised or sized: its system menu does not offer it.
        if (const HMENU system = ::GetSystemMenu(window_, FALSE)) {
            ::DeleteMenu(system, SC_MAXIMIZE, MF_BYCOMMAND);
            ::DeleteMenu(system, SC_SIZE, MF_BYCOMMAND);
            ::DeleteMenu(system, SC_RESTORE, MF_BYCOMMAND);
        }
        return 0;
    case WM_CTLCOLORSTATIC:
        // A read-only box looks it: the window's colour, not the white of a field that takes typing.
        if (reinterpret_cast<HWND>(lParam) == 编辑框1) {
            const HDC dc = reinterpret_cast<HDC>(wParam);
            ::SetBkColor(dc, ::GetSysColor(COLOR_BTNFACE));
            ::SetTextColor(dc, ::GetSysColor(COLOR_WINDOWTEXT));
            return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_BTNFACE));
        }
        return ::DefWindowProcW(window_, message, wParam, lParam);
    case WM_DPICHANGED: {
        // Keep the place the system suggests, with the size the client area needs at the new DPI.
        const auto* suggested = reinterpret_cast<const RECT*>(lParam);
        const UINT dpi = HIWORD(wParam);
        const SIZE size = outerSize(dpi);
        ::SetWindowPos(window_, nullptr, suggested->left, suggested->top, size.cx, size.cy,
                       SWP_NOZORDER | SWP_NOACTIVATE);
        layOut(dpi);
        return 0;
    }
    case WM_COMMAND:
        onCommand(LOWORD(wParam), HIWORD(wParam));
        return 0;
    case WM_CONTEXTMENU:
        showContextMenu({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return 0;
    case WM_TIMER:
        if (wParam == 时钟1.id() && 时钟1.period() > 0)
            link_->tick();
        return 0;
    case runCallsMessage:
        link_->handOff()->runPending();
        return 0;
    case noticeIconMessage:
        if (balloon_ != nullptr)
            if (const std::optional<NoticeClick> click = balloon_->onIconMessage(wParam, lParam))
                noticeClicked(*click);
        return 0;
    case WM_CLOSE:
        // Closing always goes through: the will-be-destroyed handler runs, then the window goes.
        beginDestruction();
        ::DestroyWindow(window_);
        return 0;
    case WM_DESTROY:
        ::KillTimer(window_, 时钟1.id());
        // The icon goes with the window it reports to.
        notices_.reset();
        balloon_.reset();
        ::PostQuitMessage(0);
        return 0;
    default:
        if (message == TaskbarProgress::buttonCreatedMessage() && message != 0) {
            taskbar_.attach(window_);
            taskbar_.show(percent_);
            return 0;
        }
        return ::DefWindowProcW(window_, message, wParam, lParam);
    }
}

void mainWindow::makeControls()
{
    const HWND window = window_;
    // A message posted to a window that is gone is refused, so a late worker does not wait for it.
    link_ = std::make_unique<WindowLink>(
        [window](const std::weak_ptr<UiThreadHandOff>&) { return ::PostMessageW(window, runCallsMessage, 0, 0) != 0; });
    时钟1 = CheckTimer(window_, 时钟1Id);
    dialogs_.setOwner(window_);
    auto icon = reinterpret_cast<HICON>(::GetClassLongPtrW(window_, GCLP_HICONSM));
    if (icon == nullptr)
        icon = ::LoadIconW(nullptr, IDI_APPLICATION);
    balloon_ = std::make_unique<BalloonNotifier>(window_, noticeIconMessage, icon, shellNotify_);
    tellBatchesThrough(*balloon_);

    const auto control = [this](const wchar_t* type, const wchar_t* text, DWORD style, DWORD exStyle, int id) {
        return ::CreateWindowExW(exStyle, type, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, window_,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance_, nullptr);
    };
    编辑框1 = control(WC_EDITW, L"", WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, 编辑框1Id);
    const auto caption = [](std::string_view text) { return wideText(text); };
    按钮1 =
        control(WC_BUTTONW, caption(window_texts::chooseFolderCaption).c_str(), WS_TABSTOP | BS_PUSHBUTTON, 0, 按钮1Id);
    按钮2 = control(WC_BUTTONW, caption(window_texts::startCaption).c_str(), WS_TABSTOP | BS_PUSHBUTTON, 0, 按钮2Id);
    按钮3 = control(WC_BUTTONW, caption(window_texts::stopCaption).c_str(), WS_TABSTOP | BS_PUSHBUTTON, 0, 按钮3Id);
    // One line, centred across and down; a text too long loses its middle (showStatus), and a click
    // opens the record (SS_NOTIFY).
    标签1 = control(WC_STATICW, L"", SS_CENTER | SS_CENTERIMAGE | SS_NOPREFIX | SS_NOTIFY, 0, 标签1Id);

    tooltip_ = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                                 CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window_, nullptr,
                                 instance_, nullptr);
    if (tooltip_ != nullptr) {
        TOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        tool.hwnd = window_;
        tool.uId = reinterpret_cast<UINT_PTR>(标签1);
        tool.lpszText = const_cast<wchar_t*>(L"");
        ::SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }
    layOut(::GetDpiForWindow(window_));
    showStatus({});
}

void mainWindow::layOut(UINT dpi)
{
    dpi_ = dpi == 0 ? 96 : dpi;
    place(编辑框1, 编辑框1Place, dpi_);
    place(按钮1, 按钮1Place, dpi_);
    place(按钮2, 按钮2Place, dpi_);
    place(按钮3, 按钮3Place, dpi_);
    place(标签1, 标签1Place, dpi_);
    const HFONT font = messageFont(dpi_);
    for (HWND control : {编辑框1, 按钮1, 按钮2, 按钮3, 标签1})
        ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    if (font_ != nullptr)
        ::DeleteObject(font_);
    font_ = font;
    if (tooltip_ != nullptr)
        ::SendMessageW(tooltip_, TTM_SETMAXTIPWIDTH, 0, scaled(600, dpi_));
    // The room the label's text has changed with the font.
    if (tooltip_ != nullptr)
        showStatus(status_);
}

SIZE mainWindow::outerSize(UINT dpi) const
{
    RECT frame{0, 0, scaled(clientWidth, dpi), scaled(clientHeight, dpi)};
    ::AdjustWindowRectExForDpi(&frame, windowStyle, FALSE, windowExStyle, dpi);
    return {frame.right - frame.left, frame.bottom - frame.top};
}

void mainWindow::showCentred(int showCommand)
{
    if (window_ == nullptr)
        return;
    const SIZE size = outerSize(dpi_);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    ::GetMonitorInfoW(::MonitorFromWindow(window_, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT& area = monitor.rcWork;
    const int left = area.left + (area.right - area.left - size.cx) / 2;
    const int top = area.top + (area.bottom - area.top - size.cy) / 2;
    ::SetWindowPos(window_, nullptr, left, top, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
    ::ShowWindow(window_, showCommand);
    ::UpdateWindow(window_);
}

std::string mainWindow::folderText() const
{
    return 编辑框1 == nullptr ? std::string() : utf8Text(windowTextOf(编辑框1));
}

void mainWindow::setFolderText(const std::string& text)
{
    if (编辑框1 != nullptr)
        ::SetWindowTextW(编辑框1, wideText(text).c_str());
}

void mainWindow::statusChanged(const SessionStatus& status)
{
    percent_ = window_texts::progressShown(status);
    showStatus(status);
    taskbar_.show(percent_);
    if (notices_ != nullptr)
        notices_->statusChanged(status);
}

void mainWindow::passEnded(const PassResult& result)
{
    if (notices_ != nullptr)
        notices_->passEnded(result);
}

void mainWindow::tellBatchesThrough(Notifier& notifier, std::function<bool()> windowActive)
{
    if (!windowActive)
        windowActive = [] {
            // The main window, the record, a prompt: any window of this program in front.
            DWORD process = 0;
            const HWND front = ::GetForegroundWindow();
            return front != nullptr && ::GetWindowThreadProcessId(front, &process) != 0 &&
                   process == ::GetCurrentProcessId();
        };
    notices_ = std::make_unique<BatchNotices>(notifier, std::move(windowActive));
}

void mainWindow::noticeClicked(NoticeClick click)
{
    ::ShowWindow(window_, ::IsIconic(window_) != 0 ? SW_RESTORE : SW_SHOW);
    ::SetForegroundWindow(window_);
    switch (click) {
    case NoticeClick::window:
        break;
    case NoticeClick::record:
        openRecord();
        break;
    case NoticeClick::passwordPrompt:
        bringPasswordPromptForward(window_);
        break;
    }
}

void mainWindow::watchingChanged(bool on, const std::string& folder)
{
    时钟1.setPeriod(link_->watchingChanged(on));
    ::EnableWindow(按钮2, on ? FALSE : TRUE);
    // The picker would only write into a box that is read-only now.
    ::EnableWindow(按钮1, on ? FALSE : TRUE);
    ::SendMessageW(编辑框1, EM_SETREADONLY, on ? TRUE : FALSE, 0);
    ::InvalidateRect(编辑框1, nullptr, TRUE);
    if (on && settings_.rememberFolder)
        settings_.rememberFolder(folder);
}

void mainWindow::recordAppended(const ExtractionRecord&)
{
    if (record_ != nullptr && ::IsWindow(record_) != 0)
        refreshRecordWindow(record_);
}

std::string mainWindow::labelText() const
{
    return 标签1 == nullptr ? std::string() : utf8Text(windowTextOf(标签1));
}

void mainWindow::showStatus(const SessionStatus& status)
{
    status_ = status;
    statusText_ = window_texts::statusText(status);
    const int room = scaled(标签1Place.width - 2 * labelTextMargin, dpi_);
    ::SetWindowTextW(标签1, elidedInTheMiddle(标签1, wideText(statusText_), room).c_str());
    if (tooltip_ != nullptr) {
        tooltipText_ = wideText(window_texts::statusTooltip(status));
        TOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        tool.hwnd = window_;
        tool.uId = reinterpret_cast<UINT_PTR>(标签1);
        tool.lpszText = tooltipText_.data();
        ::SendMessageW(tooltip_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
    }
}

void mainWindow::onCommand(int id, int notification)
{
    switch (id) {
    case 按钮1Id:
        if (notification == BN_CLICKED)
            chooseFolder();
        break;
    case 按钮2Id:
        if (notification == BN_CLICKED)
            link_->start(folderText());
        break;
    case IDOK:
        // Enter, which the dialog keys of the message loop turn into IDOK: in the folder box it is
        // what the user means after typing a folder; while it is watched the link turns it away.
        if (::GetFocus() == 编辑框1)
            link_->start(folderText());
        break;
    case 按钮3Id:
        if (notification == BN_CLICKED)
            link_->stop();
        break;
    case 标签1Id:
        if (notification == STN_CLICKED)
            onLabelClicked();
        break;
    case showRecordCommand:
        openRecord();
        break;
    case editPasswordsCommand:
        openPasswordList();
        break;
    case ownFolderCommand:
        chooseIntoOwnFolder(!intoOwnFolder_, true);
        break;
    default:
        break;
    }
}

HMENU mainWindow::makeContextMenu() const
{
    const HMENU menu = ::CreatePopupMenu();
    if (menu == nullptr)
        return nullptr;
    ::AppendMenuW(menu, MF_STRING, showRecordCommand, wideText(window_texts::showRecordItem).c_str());
    ::AppendMenuW(menu, MF_STRING, editPasswordsCommand, wideText(window_texts::editPasswordsItem).c_str());
    ::AppendMenuW(menu, MF_STRING | (intoOwnFolder_ ? MF_CHECKED : MF_UNCHECKED), ownFolderCommand,
                  wideText(window_texts::ownFolderItem).c_str());
    return menu;
}

void mainWindow::setSettings(WindowSettings settings)
{
    settings_ = std::move(settings);
    if (settings_.extractsIntoOwnFolder)
        chooseIntoOwnFolder(settings_.extractsIntoOwnFolder(), false);
}

void mainWindow::chooseIntoOwnFolder(bool on, bool remember)
{
    intoOwnFolder_ = on;
    if (link_ != nullptr)
        link_->extractIntoOwnFolder(on);
    if (remember && settings_.setExtractIntoOwnFolder)
        settings_.setExtractIntoOwnFolder(on);
}

void mainWindow::showContextMenu(POINT at)
{
    const HMENU menu = makeContextMenu();
    if (menu == nullptr)
        return;
    if (at.x == -1 && at.y == -1) {  // from the keyboard: at the label
        RECT label{};
        ::GetWindowRect(标签1, &label);
        at = {label.left, label.top};
    }
    ::TrackPopupMenu(menu, TPM_RIGHTBUTTON, at.x, at.y, 0, window_, nullptr);
    ::DestroyMenu(menu);
}

void mainWindow::chooseFolder()
{
    const std::string folder =
        dialogs_.pickFolder(std::string(window_texts::pickerTitle), nearestExistingFolder(folderText()));
    // A cancelled picker answers "": the box keeps the folder it named, which may be the one watched.
    if (!folder.empty())
        setFolderText(folder);
}

void mainWindow::openRecord()
{
    if (record_ == nullptr || ::IsWindow(record_) == 0)
        record_ = openRecordWindow(instance_, window_, link_->controls().records,
                                   [this](const std::string& archive) { return link_->retry(archive); });
    else
        ::SetForegroundWindow(record_);
}

void mainWindow::openPasswordList()
{
    if (passwordList_ != nullptr && ::IsWindow(passwordList_) != 0) {
        ::SetForegroundWindow(passwordList_);
        return;
    }
    const std::vector<std::string> passwords = settings_.passwords ? settings_.passwords() : std::vector<std::string>{};
    // Archives whose question was declined may open with a password saved now.
    auto save = [this, set = settings_.setPasswords](std::vector<std::string> saved) {
        if (set)
            set(std::move(saved));
        if (link_ != nullptr)
            link_->passwordsChanged();
    };
    passwordList_ = openPasswordListWindow(instance_, window_, passwords, save);
}

void mainWindow::onLabelClicked()
{
    openRecord();
    // The label's click is how the user turns to the archives it speaks of: a prompt that waits
    // for a password goes on top, ready for typing.
    bringPasswordPromptForward(window_);
}

void mainWindow::beginDestruction()
{
    if (link_ == nullptr || link_->isClosing())
        return;
    时钟1.setPeriod(0);
    link_->close();
}

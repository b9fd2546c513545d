#pragma once
// The program's only window on Windows: the folder box, the three command buttons, the status
// label and the check timer, made with the system's own controls, under the names the rest of the
// program knows them by. It is per-monitor DPI aware: every place and size below is in pixels at
// 96 DPI and scaled for the monitor the window is on, also when it moves to another.
//
// The window renders the session's events (SessionEvents) and forwards the user's acts and its
// timer's ticks to the session (SessionControls); whether the folder is watched, what the label
// says and every text are the session's decisions. While the folder is watched, 按钮2 and 按钮1 are
// disabled and 编辑框1 is read-only, and looks it, so the box keeps naming that folder. Enter in the
// box starts as 按钮2 does. A click on the label brings a waiting password prompt forward.

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/windows/wide_text.h"
#include "extract/batch_notices.h"
#include "extract/dialog_access.h"
#include "extract/session_controls.h"
#include "extract/session_events.h"
#include "extract/ui_thread_hand_off.h"
#include "extract/window_link.h"
#include "win32/balloon_notifier.h"
#include "win32/check_timer.h"
#include "win32/shell_dialogs.h"
#include "win32/taskbar_progress.h"

// What the window keeps in the settings besides the session: the folder watched last (shown in
// the box at the next start), the password list the user edits and whether "解压到同名文件夹" is
// checked. An empty entry does nothing.
struct WindowSettings {
    std::function<void(const std::string& folder)> rememberFolder{};
    std::function<std::vector<std::string>()> passwords{};
    std::function<void(std::vector<std::string>)> setPasswords{};
    std::function<bool()> extractsIntoOwnFolder{};
    std::function<void(bool on)> setExtractIntoOwnFolder{};
};

// The controls' identifiers, named after the controls, so that a test or a tool finds each one.
enum ControlId : int {
    编辑框1Id = 1001,
    按钮1Id = 1002,
    按钮2Id = 1003,
    按钮3Id = 1004,
    标签1Id = 1005,
    时钟1Id = 1006,
};

// The message the notification area's icon sends the window with its events.
inline constexpr UINT noticeIconMessage = WM_APP + 2;

// The context menu's items.
enum MenuCommand : int {
    showRecordCommand = 2001,
    editPasswordsCommand = 2002,
    ownFolderCommand = 2003,  // 解压到同名文件夹, checkable
};

class mainWindow final : public SessionEvents {
public:
    // The client area at 96 DPI: the controls with a margin of 8 to the right and below.
    static constexpr int clientWidth = 376;
    static constexpr int clientHeight = 128;

    // Makes the window, hidden; handle() is null when that failed. dialogs must outlive it. Its
    // notices go to the notification area through shellNotify.
    mainWindow(HINSTANCE instance, ShellDialogs& dialogs,
               BalloonNotifier::ShellNotify shellNotify = ::Shell_NotifyIconW);
    ~mainWindow();
    mainWindow(const mainWindow&) = delete;
    mainWindow& operator=(const mainWindow&) = delete;

    HWND handle() const { return window_; }
    void setControls(SessionControls controls);
    // Takes "解压到同名文件夹" as the settings hold it, which goes to the session (set the controls
    // first).
    void setSettings(WindowSettings settings);

    // The window as the session's events reach it from any thread: on the UI thread, through the
    // window's hand-off. Once the window is closing, a worker's event returns at once without effect.
    // Both are null when the window could not be made.
    std::shared_ptr<SessionEvents> events();
    // The UI thread's queue, for work that other threads hand it (password prompts).
    std::shared_ptr<UiThreadHandOff> uiThread() const;
    DialogAccess& dialogs() const { return dialogs_; }

    // Shows the window in the middle of the work area of its monitor.
    void showCentred(int showCommand);

    // The controls' properties, on the UI thread.
    std::string folderText() const;
    void setFolderText(const std::string& text);
    std::string statusText() const { return statusText_; }
    // What 标签1 shows (the status, its middle gone when too long) and its tooltip.
    std::string labelText() const;
    std::string labelTooltip() const { return common::utf8Text(tooltipText_); }
    int checkPeriod() const { return 时钟1.period(); }
    bool isAutoExtractOn() const { return link_ != nullptr && link_->isWatching(); }

    // The session's events, on the UI thread.
    void statusChanged(const SessionStatus& status) override;
    void watchingChanged(bool on, const std::string& folder) override;
    void recordAppended(const ExtractionRecord& record) override;
    void passEnded(const PassResult& result) override;

    // Batches are told of through the window's balloon (balloon()) while none of the program's
    // windows is in the foreground; through notifier instead, or with windowActive answering that,
    // for a test. notifier must outlive the window.
    void tellBatchesThrough(Notifier& notifier, std::function<bool()> windowActive = {});
    BalloonNotifier* balloon() const { return balloon_.get(); }
    // A notice was clicked: the window comes to the front, with the record or the password prompt.
    void noticeClicked(NoticeClick click);

    // 按钮1: asks for a folder, opened at the nearest existing folder at or above the box's text,
    // and puts the answer into 编辑框1; a cancelled picker leaves the box.
    void chooseFolder();
    // 重试 for an archive still in the folder (for the record); false when there is none.
    bool retry(const std::string& archive) { return link_ != nullptr && link_->retry(archive); }
    // The label clicked: the record opens, and a password prompt that waits comes forward.
    void onLabelClicked();
    // Opens the record of every archive handled (label click, context menu).
    void openRecord();
    // Opens the remembered passwords for editing (context menu).
    void openPasswordList();
    // The context menu as it pops up now; the caller destroys it.
    HMENU makeContextMenu() const;
    bool extractsIntoOwnFolder() const { return intoOwnFolder_; }

    HWND 编辑框1 = nullptr;
    HWND 按钮1 = nullptr;
    HWND 按钮2 = nullptr;
    HWND 按钮3 = nullptr;
    HWND 标签1 = nullptr;
    CheckTimer 时钟1{nullptr, 时钟1Id};

private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void makeControls();
    // Places the controls and sets the font for dpi.
    void layOut(UINT dpi);
    // The window's outer size for the client area at dpi.
    SIZE outerSize(UINT dpi) const;
    void onCommand(int id, int notification);
    void showContextMenu(POINT at);
    // "解压到同名文件夹" checked or not: the session hears it, and the settings keep it when remember.
    void chooseIntoOwnFolder(bool on, bool remember);
    // Shows status in 标签1, clear of the window's edge, its middle gone when it is too long; the
    // whole text, with what the session adds, is the label's tooltip.
    void showStatus(const SessionStatus& status);
    // Runs once, when the window is closed or else when it is deleted: the ticks stop and the link
    // closes the window's side of the session.
    void beginDestruction();

    HINSTANCE instance_;
    ShellDialogs& dialogs_;
    HWND window_ = nullptr;
    HWND tooltip_ = nullptr;
    HFONT font_ = nullptr;
    UINT dpi_ = 96;
    std::wstring tooltipText_;
    std::string statusText_;
    SessionStatus status_;
    std::optional<int> percent_;  // the share read, while an archive is at work
    WindowSettings settings_;
    bool intoOwnFolder_ = false;
    // Made with the window's handle, which its hand-off's wake posts to.
    std::unique_ptr<WindowLink> link_;
    TaskbarProgress taskbar_;
    HWND record_ = nullptr;
    HWND passwordList_ = nullptr;
    BalloonNotifier::ShellNotify shellNotify_;
    std::unique_ptr<BalloonNotifier> balloon_;
    std::unique_ptr<BatchNotices> notices_;
};

#pragma once
// The program's only window on Windows: the folder box, the three command buttons, the status
// label and the check timer, made with the system's own controls, under the names the rest of the
// program knows them by. It is per-monitor DPI aware: every place and size below is in pixels at
// 96 DPI and scaled for the monitor the window is on, also when it moves to another.
//
// Automatic extraction is on from a start that armed the check (a period above 0 written on the UI
// thread while 按钮2's handler runs) until 按钮3. While it is on, 按钮2 and 按钮1 are disabled and
// 编辑框1 is read-only, so the box keeps naming the folder being watched. A pass pausing the check
// and resuming it leaves that alone; once 按钮3 has stopped the check, a pass that was still
// running cannot resume it.

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "extract/extraction_record.h"
#include "extract/window_access.h"
#include "win32/check_timer.h"
#include "win32/shell_dialogs.h"
#include "win32/taskbar_progress.h"
#include "win32/ui_thread_calls.h"

// What the automatic extraction does on the window's events. An empty entry does nothing.
struct WindowHandlers {
    std::function<void()> startAutoExtract{};  // 按钮2 clicked
    std::function<void()> onCheckTick{};       // 时钟1 ticked
    std::function<void()> removeToolFolder{};  // the window will be destroyed
    // Every result so far, for the record window; called on the UI thread.
    std::function<std::vector<ExtractionRecord>()> records{};
    // A start switched automatic extraction on, with the folder it took (to remember it).
    std::function<void(const std::string& folder)> started{};
    // The remembered passwords, for the password list ("密码列表…"), and the list the user saved.
    std::function<std::vector<std::string>()> passwords{};
    std::function<void(std::vector<std::string>)> setPasswords{};
};

// Who wrote a period of 时钟1 through the window's property access.
enum class PeriodWriter { uiThread, worker };

// The controls' identifiers, named after the controls, so that a test or a tool finds each one.
enum ControlId : int {
    编辑框1Id = 1001,
    按钮1Id = 1002,
    按钮2Id = 1003,
    按钮3Id = 1004,
    标签1Id = 1005,
    时钟1Id = 1006,
};

class mainWindow {
public:
    // The client area at 96 DPI: the controls with a margin of 8 to the right and below.
    static constexpr int clientWidth = 376;
    static constexpr int clientHeight = 128;
    static constexpr const wchar_t* title = L"自动解压 by:Quorvel ID：Zenthi";

    // Makes the window, hidden; handle() is null when that failed. dialogs must outlive it.
    mainWindow(HINSTANCE instance, ShellDialogs& dialogs);
    ~mainWindow();
    mainWindow(const mainWindow&) = delete;
    mainWindow& operator=(const mainWindow&) = delete;

    HWND handle() const { return window_; }
    void setHandlers(WindowHandlers handlers);

    // The four property accesses, for any thread; they return at once once the window is going.
    std::shared_ptr<WindowAccess> access() const { return access_; }
    // The UI thread's queue, for work that other threads hand it (password prompts).
    std::shared_ptr<UiThreadCalls> uiThread() const { return calls_; }
    DialogAccess& dialogs() const { return dialogs_; }

    // Shows the window in the middle of the work area of its monitor.
    void showCentred(int showCommand);

    // The controls' properties, on the UI thread.
    std::string folderText() const;
    void setFolderText(const std::string& text);
    // Shows text in 标签1; the whole text is the label's tooltip, and a share read ("…  37%")
    // shows on the taskbar button too.
    void showStatus(const std::string& text);
    std::string statusText() const { return status_; }
    void writeCheckPeriod(int milliseconds, PeriodWriter writer);
    int checkPeriod() const { return 时钟1.period(); }

    // The handlers of the buttons.
    void chooseFolder();
    void startAutoExtract();
    void stopAutoExtract();
    bool isAutoExtractOn() const { return autoExtractOn_; }
    // Opens the record of every archive handled (label click, context menu).
    void openRecord();
    // Opens the remembered passwords for editing (context menu).
    void openPasswordList();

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
    // Runs once, when the window is closed or else when it is deleted: workers are turned away,
    // the will-be-destroyed handler runs, and the property accesses let go of the window.
    void beginDestruction();
    void runHandler(const std::function<void()>& handler);
    void setAutoExtractOn(bool on);

    HINSTANCE instance_;
    ShellDialogs& dialogs_;
    HWND window_ = nullptr;
    HWND tooltip_ = nullptr;
    HFONT font_ = nullptr;
    UINT dpi_ = 96;
    std::wstring tooltipText_;
    std::string status_;
    WindowHandlers handlers_;
    std::shared_ptr<UiThreadCalls> calls_;
    std::shared_ptr<WindowAccess> access_;
    TaskbarProgress taskbar_;
    HWND record_ = nullptr;
    HWND passwordList_ = nullptr;
    bool destroying_ = false;
    bool autoExtractOn_ = false;
    bool starting_ = false;  // while 按钮2's handler runs
    std::string startingFolder_;
    bool stoppedByUser_ = false;  // 按钮3 was pressed and no start has succeeded since
};

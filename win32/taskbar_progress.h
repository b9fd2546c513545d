#pragma once
// The share of an archive read so far on the window's taskbar button, as the session reports it
// with the label's "开始处理：x.7z  37%", so a long extraction can be followed with the window
// minimised. Used on the UI thread; does nothing where the taskbar offers no progress.

#include <windows.h>

#include <optional>

struct ITaskbarList3;

class TaskbarProgress {
public:
    TaskbarProgress() = default;
    ~TaskbarProgress();
    TaskbarProgress(const TaskbarProgress&) = delete;
    TaskbarProgress& operator=(const TaskbarProgress&) = delete;

    // The message the shell sends once the window's taskbar button exists.
    static UINT buttonCreatedMessage();
    // On that message: from now on the button shows progress.
    void attach(HWND window);
    // The share read (0 … 100), or nothing for no progress.
    void show(std::optional<int> percent);

private:
    HWND window_ = nullptr;
    ITaskbarList3* taskbar_ = nullptr;
};

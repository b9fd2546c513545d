#pragma once
// The four property accesses of the main window, for any thread: on the UI thread they act on the
// controls at once; from a worker they go through the UI thread's queue (ui_thread_calls.h) and
// wait until done, so the worker goes on only once the label shows the text or the timer runs at
// its new period. Once the window is closing they return at once without effect (reads give "").

#include <memory>
#include <thread>

#include "extract/window_access.h"
#include "win32/ui_thread_calls.h"

class mainWindow;

class WindowBridge final : public WindowAccess {
public:
    // Made on the UI thread by the window it serves. window is reached only inside calls that
    // calls runs, which stop before the window goes.
    WindowBridge(mainWindow& window, std::shared_ptr<UiThreadCalls> calls);

    std::string readFolderText() override;
    void writeFolderText(const std::string& text) override;
    void writeLabelText(const std::string& text) override;
    void writeCheckPeriod(int milliseconds) override;

private:
    mainWindow& window_;
    const std::shared_ptr<UiThreadCalls> calls_;
    const std::thread::id uiThread_;
};

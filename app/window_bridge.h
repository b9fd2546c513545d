#pragma once
// The four property accesses of the main window, safe to call from any thread.
//
// On the UI thread a call acts on the controls directly. From a worker thread it posts the change
// to the UI thread and waits until it has been made, so the worker goes on only once the label
// shows the text or the timer runs at its new period. A period goes through
// mainWindow::writeCheckPeriod with the thread it was written on, from which the window follows
// whether automatic extraction is on.
//
// Lifetime: the window owns a shared_ptr to its bridge and hands out copies; a worker keeps its
// copy, so the bridge outlives the window. When the window starts to close it calls beginClosing():
// from then on a worker's call returns at once without effect (a read gives ""), and a worker that
// is already waiting is released. The UI thread still reaches the controls until detach(), so the
// window's own will-be-destroyed handler can read the folder text. After detach() every call
// returns at once, whatever the thread, and the bridge touches nothing of Qt any more.

#include "extract/window_access.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class mainWindow;

class WindowBridge final : public WindowAccess, public std::enable_shared_from_this<WindowBridge> {
public:
    // Made on the UI thread by the window it serves; the calling thread is the UI thread.
    explicit WindowBridge(mainWindow& window);

    std::string readFolderText() override;
    void writeFolderText(const std::string& text) override;
    void writeLabelText(const std::string& text) override;
    void writeCheckPeriod(int milliseconds) override;

    // Both are called on the UI thread by the window.
    void beginClosing();
    void detach();

    // How many worker calls are waiting for the UI thread right now.
    int waitingCallCount() const;

private:
    enum class CallState { pending, running, done, abandoned };
    struct Call {
        CallState state = CallState::pending;
    };
    using Action = std::function<void(mainWindow&)>;

    // Runs action on the UI thread with the window; false when it did not run (window closing).
    bool runOnUiThread(const Action& action);
    void performPosted(Call& call, const Action& action);

    mutable std::mutex mutex_;
    std::condition_variable callFinished_;
    mainWindow* window_;  // nullptr once detached
    bool closing_ = false;
    int waitingCalls_ = 0;
    const std::thread::id uiThread_;
};

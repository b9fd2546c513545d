#include "app/window_bridge.h"

#include "app/main_window.h"

#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>

WindowBridge::WindowBridge(mainWindow& window) : window_(&window), uiThread_(std::this_thread::get_id()) {}

std::string WindowBridge::readFolderText()
{
    std::string text;
    runOnUiThread([&text](mainWindow& window) { text = window.编辑框1->text().toStdString(); });
    return text;
}

void WindowBridge::writeFolderText(const std::string& text)
{
    runOnUiThread([&text](mainWindow& window) { window.编辑框1->setText(QString::fromStdString(text)); });
}

void WindowBridge::writeLabelText(const std::string& text)
{
    runOnUiThread([&text](mainWindow& window) { window.showStatus(QString::fromStdString(text)); });
}

void WindowBridge::writeCheckPeriod(int milliseconds)
{
    // The window tells a start's arming of the check (on the UI thread) from a pass's (on a worker).
    const PeriodWriter writer = std::this_thread::get_id() == uiThread_ ? PeriodWriter::uiThread : PeriodWriter::worker;
    runOnUiThread([milliseconds, writer](mainWindow& window) { window.writeCheckPeriod(milliseconds, writer); });
}

void WindowBridge::beginClosing()
{
    std::lock_guard lock(mutex_);
    closing_ = true;
    callFinished_.notify_all();
}

void WindowBridge::detach()
{
    std::lock_guard lock(mutex_);
    closing_ = true;
    window_ = nullptr;
    callFinished_.notify_all();
}

int WindowBridge::waitingCallCount() const
{
    std::lock_guard lock(mutex_);
    return waitingCalls_;
}

bool WindowBridge::runOnUiThread(const Action& action)
{
    std::unique_lock lock(mutex_);
    if (window_ == nullptr)
        return false;

    if (std::this_thread::get_id() == uiThread_) {
        // Only the UI thread detaches, so the window stays alive while we use it. The lock is
        // dropped first: a change to a control may run code that calls back into the bridge.
        mainWindow* window = window_;
        lock.unlock();
        action(*window);
        return true;
    }

    if (closing_)
        return false;

    // The posted call holds the bridge and the call state, not the worker's stack: if the worker
    // has given up by the time it is delivered, it sees so and does nothing. If the window is
    // destroyed first, Qt drops the posted call unrun together with the window's other events.
    auto call = std::make_shared<Call>();
    auto self = shared_from_this();
    const bool posted = QMetaObject::invokeMethod(
        window_, [self, call, action] { self->performPosted(*call, action); }, Qt::QueuedConnection);
    if (!posted)
        return false;

    // Not a blocking queued connection: that would wait on a UI thread that may never come back
    // to its event loop. Here closing the window wakes the wait.
    ++waitingCalls_;
    callFinished_.wait(
        lock, [&] { return call->state == CallState::done || (closing_ && call->state == CallState::pending); });
    --waitingCalls_;
    if (call->state == CallState::done)
        return true;
    call->state = CallState::abandoned;
    return false;
}

void WindowBridge::performPosted(Call& call, const Action& action)
{
    std::unique_lock lock(mutex_);
    if (call.state != CallState::pending || closing_ || window_ == nullptr)
        return;
    // Marked running, the worker waits for the end even if the window starts closing meanwhile,
    // so the action's references into the worker's stack stay valid.
    call.state = CallState::running;
    mainWindow* window = window_;
    lock.unlock();
    action(*window);
    lock.lock();
    call.state = CallState::done;
    callFinished_.notify_all();
}

#include "win32/window_bridge.h"

#include "win32/main_window.h"

WindowBridge::WindowBridge(mainWindow& window, std::shared_ptr<UiThreadCalls> calls)
    : window_(window), calls_(std::move(calls)), uiThread_(std::this_thread::get_id())
{
}

std::string WindowBridge::readFolderText()
{
    std::string text;
    calls_->run([&] { text = window_.folderText(); });
    return text;
}

void WindowBridge::writeFolderText(const std::string& text)
{
    calls_->run([&] { window_.setFolderText(text); });
}

void WindowBridge::writeLabelText(const std::string& text)
{
    calls_->run([&] { window_.showStatus(text); });
}

void WindowBridge::writeCheckPeriod(int milliseconds)
{
    // The window tells a start's arming of the check (on the UI thread) from a pass's (on a worker).
    const PeriodWriter writer = std::this_thread::get_id() == uiThread_ ? PeriodWriter::uiThread : PeriodWriter::worker;
    calls_->run([&] { window_.writeCheckPeriod(milliseconds, writer); });
}

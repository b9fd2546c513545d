#include "recording_window.h"

#include <condition_variable>

namespace {
std::condition_variable eventRecorded;
}

std::string RecordingWindow::readFolderText()
{
    std::lock_guard lock(mutex_);
    return folderText_;
}

void RecordingWindow::writeFolderText(const std::string& text)
{
    std::lock_guard lock(mutex_);
    folderText_ = text;
}

void RecordingWindow::writeLabelText(const std::string& text)
{
    std::lock_guard lock(mutex_);
    label_ = text;
    events_.push_back("标签1=" + text);
    eventRecorded.notify_all();
}

void RecordingWindow::writeCheckPeriod(int milliseconds)
{
    std::lock_guard lock(mutex_);
    period_ = milliseconds;
    events_.push_back("时钟1=" + std::to_string(milliseconds));
    eventRecorded.notify_all();
}

void RecordingWindow::forgetEvents()
{
    std::lock_guard lock(mutex_);
    events_.clear();
}

std::vector<std::string> RecordingWindow::allEvents() const
{
    std::lock_guard lock(mutex_);
    return events_;
}

std::vector<std::string> RecordingWindow::events() const
{
    std::vector<std::string> kept;
    for (const std::string& event : allEvents())
        if (event.empty() || event.back() != '%')
            kept.push_back(event);
    return kept;
}

std::string RecordingWindow::label() const
{
    std::lock_guard lock(mutex_);
    return label_;
}

int RecordingWindow::period() const
{
    std::lock_guard lock(mutex_);
    return period_;
}

bool RecordingWindow::waitForEvent(const std::string& event, std::chrono::milliseconds timeout)
{
    std::unique_lock lock(mutex_);
    return eventRecorded.wait_for(lock, timeout, [&] {
        for (const std::string& recorded : events_)
            if (recorded == event)
                return true;
        return false;
    });
}

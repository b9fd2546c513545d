/*
 * Stands in for the window by keeping what the session reports under one mutex, so tests may read
 * it from any thread. Status and watching changes become text events and wake any waitForEvent
 * call; records and pass results are kept in lists of their own.
 */
#include "recording_window.h"

#include "extract/window_texts.h"

#include <condition_variable>

namespace {
// Shared by every RecordingWindow, so a notify from one window also wakes waiters on others; each
// waiter then rechecks its own events_.
std::condition_variable eventRecorded;
}

std::string RecordingWindow::folderText() const
{
    std::lock_guard lock(mutex_);
    return folderText_;
}

void RecordingWindow::writeFolderText(const std::string& text)
{
    std::lock_guard lock(mutex_);
    folderText_ = text;
}

void RecordingWindow::statusChanged(const SessionStatus& status)
{
    std::lock_guard lock(mutex_);
    status_ = status;
    events_.push_back("标签1=" + window_texts::statusText(status));
    eventRecorded.notify_all();
}

void RecordingWindow::watchingChanged(bool on, const std::string&)
{
    std::lock_guard lock(mutex_);
    // Watching off records period 0, so the event reads "时钟1=0".
    period_ = on ? checkPeriodWhileWatching : 0;
    events_.push_back("时钟1=" + std::to_string(period_));
    eventRecorded.notify_all();
}

void RecordingWindow::recordAppended(const ExtractionRecord& record)
{
    std::lock_guard lock(mutex_);
    records_.push_back(record);
}

void RecordingWindow::passEnded(const PassResult& result)
{
    std::lock_guard lock(mutex_);
    passResults_.push_back(result);
}

std::vector<PassResult> RecordingWindow::passResults() const
{
    std::lock_guard lock(mutex_);
    return passResults_;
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
    // Drops events ending in '%', the progress labels. The empty check comes first because back()
    // on an empty string is undefined.
    for (const std::string& event : allEvents())
        if (event.empty() || event.back() != '%')
            kept.push_back(event);
    return kept;
}

std::string RecordingWindow::label() const
{
    return window_texts::statusText(status());
}

SessionStatus RecordingWindow::status() const
{
    std::lock_guard lock(mutex_);
    return status_;
}

int RecordingWindow::period() const
{
    std::lock_guard lock(mutex_);
    return period_;
}

std::vector<ExtractionRecord> RecordingWindow::appendedRecords() const
{
    std::lock_guard lock(mutex_);
    return records_;
}

bool RecordingWindow::waitForEvent(const std::string& event, std::chrono::milliseconds timeout)
{
    std::unique_lock lock(mutex_);
    // The predicate is checked before sleeping, so an event recorded before the call returns true
    // at once. After forgetEvents, only a new event counts.
    return eventRecorded.wait_for(lock, timeout, [&] {
        for (const std::string& recorded : events_)
            if (recorded == event)
                return true;
        return false;
    });
}

StartOutcome pressStart(AutoExtractSession& session, RecordingWindow& window, RecordingDialogs& dialogs)
{
    // The folder text is copied under the lock before the start runs.
    return startOrExplain(session, window.folderText(), dialogs);
}

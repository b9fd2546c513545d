#pragma once
// The window and the dialogs as the automatic-extraction tests stand in for them, on every system.

#include "extract/auto_extract_session.h"
#include "extract/dialog_access.h"
#include "extract/session_events.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Stands in for a window: renders the session's events as a window does, recorded in order as
// "标签1=<label text>" for a status and "时钟1=1000" / "时钟1=0" for watching on and off; 编辑框1
// holds folderText. Safe to call from any thread.
class RecordingWindow final : public SessionEvents {
public:
    explicit RecordingWindow(std::string folderText = {}) : folderText_(std::move(folderText)) {}

    // This window as the session's events go to it; the test keeps the window alive.
    std::shared_ptr<SessionEvents> sink() { return std::shared_ptr<SessionEvents>(std::shared_ptr<void>(), this); }

    std::string folderText() const;
    void writeFolderText(const std::string& text);

    void statusChanged(const SessionStatus& status) override;
    void watchingChanged(bool on, const std::string& folder) override;
    void recordAppended(const ExtractionRecord& record) override;
    void passEnded(const PassResult& result) override;

    // The events, but for the labels that tell how far an archiver has got ("开始处理：N  37%"),
    // which come only when an extraction takes more than a second.
    std::vector<std::string> events() const;
    std::vector<std::string> allEvents() const;
    // Forgets the events recorded so far (those of the start, for instance).
    void forgetEvents();
    std::string label() const;
    SessionStatus status() const;
    int period() const;
    std::vector<ExtractionRecord> appendedRecords() const;
    // Each pass's end, in order (apart from the events above, whose order the tests hold).
    std::vector<PassResult> passResults() const;
    // Waits, at most timeout, until some recorded event equals event.
    bool waitForEvent(const std::string& event, std::chrono::milliseconds timeout);

private:
    mutable std::mutex mutex_;
    std::string folderText_;
    SessionStatus status_;
    int period_ = 0;
    std::vector<std::string> events_;
    std::vector<ExtractionRecord> records_;
    std::vector<PassResult> passResults_;
};

class RecordingDialogs final : public DialogAccess {
public:
    std::vector<std::string> messages;
    std::vector<std::string> questions;
    bool yesNoAnswer = false;
    std::string browseForFolder(const std::string&) override { return {}; }
    void showMessage(const std::string& text) override { messages.push_back(text); }
    bool askYesNo(const std::string& question) override
    {
        questions.push_back(question);
        return yesNoAnswer;
    }
};

// 按钮2 as the windows handle it: the session starts on the box's folder, and a start that did not
// switch extraction on shows its message.
StartOutcome pressStart(AutoExtractSession& session, RecordingWindow& window, RecordingDialogs& dialogs);

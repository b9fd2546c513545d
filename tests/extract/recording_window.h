#pragma once
// The window and the dialogs as the automatic-extraction tests stand in for them, on every system.

#include "extract/window_access.h"

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

// Stands in for the window: 编辑框1 holds folderText; label and period writes are recorded in order,
// as "标签1=<text>" and "时钟1=<period>". Safe to call from any thread.
class RecordingWindow final : public WindowAccess {
public:
    explicit RecordingWindow(std::string folderText = {}) : folderText_(std::move(folderText)) {}

    std::string readFolderText() override;
    void writeFolderText(const std::string& text) override;
    void writeLabelText(const std::string& text) override;
    void writeCheckPeriod(int milliseconds) override;

    // The events, but for the labels that tell how far an archiver has got ("开始处理：N  37%"),
    // which come only when an extraction takes more than a second.
    std::vector<std::string> events() const;
    std::vector<std::string> allEvents() const;
    // Forgets the events recorded so far (those of the start, for instance).
    void forgetEvents();
    std::string label() const;
    int period() const;
    // Waits, at most timeout, until some recorded event equals event.
    bool waitForEvent(const std::string& event, std::chrono::milliseconds timeout);

private:
    mutable std::mutex mutex_;
    std::string folderText_;
    std::string label_ = "等待解压";
    int period_ = 0;
    std::vector<std::string> events_;
};

class RecordingDialogs final : public DialogAccess {
public:
    std::vector<std::string> messages;
    std::string browseForFolder(const std::string&) override { return {}; }
    void showMessage(const std::string& text) override { messages.push_back(text); }
};

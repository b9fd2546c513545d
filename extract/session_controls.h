#pragma once
// What a window does with the session for the user's acts and its timer, as plain calls: bound to a
// session by controlsOf(), and to stand-ins by a window's own tests. An empty entry does nothing.

#include <functional>
#include <string>
#include <vector>

#include "extract/auto_extract_session.h"
#include "extract/dialog_access.h"
#include "extract/extraction_record.h"

struct SessionControls {
    std::function<void(const std::string& boxText)> start{};  // 按钮2, with the folder box's text
    std::function<void()> stop{};                             // 按钮3
    std::function<void()> tick{};                             // 时钟1
    std::function<void()> close{};                            // the window will be destroyed
    // Every result so far, for the record window; called on the UI thread.
    std::function<std::vector<ExtractionRecord>()> records{};
    // 重试 for an archive still in the folder (the record); false when it is not there.
    std::function<bool(const std::string& archive)> retry{};
    // The user changed the password list.
    std::function<void()> passwordsChanged{};
    // The user checked or unchecked "解压到同名文件夹".
    std::function<void(bool on)> extractIntoOwnFolder{};
};

// The controls of session; a start that does not switch extraction on shows its message through
// dialogs. Both must outlive the window that holds the controls.
inline SessionControls controlsOf(AutoExtractSession& session, DialogAccess& dialogs)
{
    return {[&session, &dialogs](const std::string& boxText) { startOrExplain(session, boxText, dialogs); },
            [&session] { session.stop(); },
            [&session] { session.tick(); },
            [&session] { session.close(); },
            [&session] { return session.records(); },
            [&session](const std::string& archive) { return session.retry(archive); },
            [&session] { session.passwordsChanged(); },
            [&session](bool on) { session.setExtractIntoOwnFolder(on); }};
}

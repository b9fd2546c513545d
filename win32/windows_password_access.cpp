#include "win32/windows_password_access.h"

#include "win32/password_prompt.h"

void WindowsPasswordAccess::askForPassword(const std::string& archiveName, bool afterWrongOne,
                                           std::function<void(std::optional<std::string>)> answer)
{
    // Queued, never waited for: the pass goes on with the other archives meanwhile.
    uiThread_->post([instance = instance_, owner = owner_, archiveName, afterWrongOne, answer = std::move(answer)] {
        openPasswordPrompt(instance, owner, archiveName, afterWrongOne, answer);
    });
}

void WindowsPasswordAccess::othersWaiting(int count)
{
    uiThread_->post([count] { showOthersWaiting(count); });
}

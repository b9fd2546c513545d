#pragma once
// What the extraction pass needs for encrypted archives: the passwords that worked before, and a
// way to ask the user for a new one that does not hold the pass up. The window program answers it
// with its settings and a prompt; tests answer it with a stand-in.

#include <functional>
#include <optional>
#include <string>
#include <vector>

class PasswordAccess {
public:
    virtual ~PasswordAccess() = default;
    // The remembered passwords, in the order they are tried. Called from the pass's thread.
    virtual std::vector<std::string> rememberedPasswords() = 0;
    // A password the user gave has worked: it goes to the end of the list unless it is there.
    // Called from the pass's thread.
    virtual void rememberPassword(const std::string& password) = 0;
    // Asks the user for the password of the archive called archiveName and returns at once, from
    // any thread. answer is called later, once, from any thread: with the password, or with
    // nothing when the user declines. It may never be called (the window closed first). The session
    // asks one question at a time: the next comes once this one is answered.
    // afterWrongOne: the password the user gave last time did not open it.
    virtual void askForPassword(const std::string& archiveName, bool afterWrongOne,
                                std::function<void(std::optional<std::string>)> answer) = 0;
    // How many more archives wait for their password behind the question open now (or the one
    // about to be asked), for the prompt to say; from any thread, whenever the number changes.
    virtual void othersWaiting(int count) { (void)count; }
    // False where nobody can be asked (the watcher without a window declines every question at
    // once): such a decline is no act of the user's, so the record gets no row of its own for it;
    // the archive's row that says it needs a password is the one report.
    virtual bool asksTheUser() const { return true; }
};

#pragma once
// The watcher's passwords: the same remembered list as the window's (app/remembered_passwords.h,
// kept in the keyring or its file by app/password_storage.h), tried in its order, and nobody to
// ask. A question is declined at once, so an archive no remembered password opens stays in the
// folder, reported once by its row ("需要密码"), and is left alone until its file changes.

#include "extract/password_access.h"

class DecliningPasswordAccess final : public PasswordAccess {
public:
    std::vector<std::string> rememberedPasswords() override;
    void rememberPassword(const std::string& password) override;
    // Declines on the main thread's event loop, never inside the call: the session asks while it
    // holds its own locks.
    void askForPassword(const std::string& archiveName, bool afterWrongOne,
                        std::function<void(std::optional<std::string>)> answer) override;
    bool asksTheUser() const override { return false; }
};

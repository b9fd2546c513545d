#pragma once
// The window program's settings on Windows: the folder of the last successful start, whether
// "解压到同名文件夹" is checked, and the passwords that opened archives before, in an INI file of the user's own
// (%APPDATA%\autoextract\autoextract.ini). The same settings as the Qt front end keeps with
// QSettings, so the window behaves alike on both systems. Safe from any thread.
//
// The file is UTF-16 (Windows' INI functions write a new file in the code page otherwise, which
// loses every name outside it). Values are written as hexadecimal UTF-8, so blanks at either end,
// quotes, "=" and ";" come back as they were. The passwords are sealed with DPAPI for the user
// (CryptProtectData): only the same user on the same machine unseals them, so a copy of the file
// (a backup, a synced profile) does not give them away. Earlier versions kept them in plain
// hexadecimal under "passwords": such a list is moved into the sealed one when the store is made,
// and removed once that is written.

#include <mutex>
#include <string>
#include <vector>

class SettingsStore {
public:
    // Moves a plain password list of an earlier version into the sealed one.
    explicit SettingsStore(std::wstring iniPath);
    // %APPDATA%\autoextract\autoextract.ini, its folder made when missing; "" when there is no
    // profile folder (then nothing is kept).
    static std::wstring defaultPath();

    // "" when no start has been remembered yet.
    std::string rememberedFolder() const;
    void rememberFolder(const std::string& folder);

    // "解压到同名文件夹": off until chosen.
    bool extractsIntoOwnFolder() const;
    void setExtractIntoOwnFolder(bool on);

    // In the order they are tried.
    std::vector<std::string> rememberedPasswords() const;
    // Replaces the list; empty entries and repeats are dropped, the order is kept.
    void setRememberedPasswords(const std::vector<std::string>& passwords);
    // Adds password to the end of the list unless it is there.
    void addRememberedPassword(const std::string& password);

private:
    // With mutex_ held.
    std::vector<std::string> readPasswords() const;
    // False when the list could not be sealed or written.
    bool writePasswords(const std::vector<std::string>& passwords);
    std::string read(const wchar_t* key) const;
    bool write(const wchar_t* key, const std::string& value);
    bool hasKey(const wchar_t* key) const;
    void movePlainPasswords();

    const std::wstring path_;
    mutable std::mutex mutex_;
};

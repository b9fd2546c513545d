#include "win32/settings_store.h"

#include "extract/window_texts.h"

#include <windows.h>

#include <shlobj.h>

#include <algorithm>

#include "common/windows/wide_text.h"

using common::utf8Text;
using common::wideText;

namespace {

const wchar_t* const section = L"autoextract";
const wchar_t* const folderKey = L"folder";
const wchar_t* const passwordsKey = L"passwords";
// Between the passwords of the list, each in hexadecimal: no hexadecimal digit.
const char separator = ',';

std::string hexOf(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (const unsigned char byte : bytes) {
        hex.push_back(digits[byte >> 4]);
        hex.push_back(digits[byte & 0x0F]);
    }
    return hex;
}

int digitValue(char digit)
{
    if (digit >= '0' && digit <= '9')
        return digit - '0';
    if (digit >= 'a' && digit <= 'f')
        return digit - 'a' + 10;
    return -1;
}

// "" for anything that is not hexadecimal: a damaged entry is dropped rather than misread.
std::string bytesOf(const std::string& hex)
{
    if (hex.size() % 2 != 0)
        return {};
    std::string bytes;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = digitValue(hex[i]);
        const int low = digitValue(hex[i + 1]);
        if (high < 0 || low < 0)
            return {};
        bytes.push_back(static_cast<char>(high * 16 + low));
    }
    return bytes;
}

// A new file starts with the UTF-16 byte order mark, so the INI functions keep writing UTF-16.
void makeUnicodeFile(const std::wstring& path)
{
    const HANDLE file =
        ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;  // there already, or it cannot be made: the write says so
    const unsigned char mark[] = {0xFF, 0xFE};
    DWORD wrote = 0;
    ::WriteFile(file, mark, sizeof mark, &wrote, nullptr);
    ::CloseHandle(file);
}

}  // namespace

SettingsStore::SettingsStore(std::wstring iniPath) : path_(std::move(iniPath)) {}

std::wstring SettingsStore::defaultPath()
{
    PWSTR appData = nullptr;
    if (FAILED(::SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &appData)))
        return {};
    const std::wstring folder = std::wstring(appData) + L"\\autoextract";
    ::CoTaskMemFree(appData);
    ::CreateDirectoryW(folder.c_str(), nullptr);
    return folder + L"\\autoextract.ini";
}

std::string SettingsStore::read(const wchar_t* key) const
{
    if (path_.empty())
        return {};
    std::wstring value(4096, L'\0');
    for (;;) {
        const DWORD length = ::GetPrivateProfileStringW(section, key, L"", value.data(),
                                                        static_cast<DWORD>(value.size()), path_.c_str());
        if (length + 1 < value.size()) {
            value.resize(length);
            return utf8Text(value);
        }
        if (value.size() > (1u << 24))
            return {};
        value.resize(value.size() * 4);
    }
}

void SettingsStore::write(const wchar_t* key, const std::string& value)
{
    if (path_.empty())
        return;
    makeUnicodeFile(path_);
    ::WritePrivateProfileStringW(section, key, wideText(value).c_str(), path_.c_str());
}

std::string SettingsStore::rememberedFolder() const
{
    std::lock_guard lock(mutex_);
    return bytesOf(read(folderKey));
}

void SettingsStore::rememberFolder(const std::string& folder)
{
    std::lock_guard lock(mutex_);
    write(folderKey, hexOf(folder));
}

std::vector<std::string> SettingsStore::rememberedPasswords() const
{
    std::lock_guard lock(mutex_);
    return readPasswords();
}

void SettingsStore::setRememberedPasswords(const std::vector<std::string>& passwords)
{
    std::lock_guard lock(mutex_);
    writePasswords(passwords);
}

void SettingsStore::addRememberedPassword(const std::string& password)
{
    // One lock around reading and writing, so two additions at once both stay.
    std::lock_guard lock(mutex_);
    std::vector<std::string> passwords = readPasswords();
    passwords.push_back(password);
    writePasswords(passwords);
}

std::vector<std::string> SettingsStore::readPasswords() const
{
    std::vector<std::string> passwords;
    const std::string list = read(passwordsKey);
    for (std::size_t start = 0; start < list.size();) {
        std::size_t end = list.find(separator, start);
        if (end == std::string::npos)
            end = list.size();
        passwords.push_back(bytesOf(list.substr(start, end - start)));
        start = end + 1;
    }
    return window_texts::cleanedPasswords(passwords);
}

void SettingsStore::writePasswords(const std::vector<std::string>& passwords)
{
    std::string list;
    for (const std::string& password : window_texts::cleanedPasswords(passwords)) {
        if (!list.empty())
            list.push_back(separator);
        list += hexOf(password);
    }
    write(passwordsKey, list);
}

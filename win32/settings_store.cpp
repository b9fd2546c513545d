#include "win32/settings_store.h"

#include "extract/window_texts.h"

#include <windows.h>

#include <dpapi.h>
#include <shlobj.h>

#include <algorithm>
#include <optional>
#include <string_view>

#include "common/windows/wide_text.h"

using common::utf8Text;
using common::wideText;

namespace {

const wchar_t* const section = L"autoextract";
const wchar_t* const folderKey = L"folder";
const wchar_t* const ownFolderKey = L"extractIntoOwnFolder";
// The list as earlier versions kept it, in plain hexadecimal: moved to protectedPasswordsKey once.
const wchar_t* const plainPasswordsKey = L"passwords";
// The list sealed with DPAPI for the user (CryptProtectData), in hexadecimal.
const wchar_t* const protectedPasswordsKey = L"protectedPasswords";
// Mixed into the seal, so that another program of the same user that unseals whatever it finds
// does not read this list by accident.
constexpr std::string_view entropyText = "autoextract remembered passwords";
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

// Points into bytes, which must outlive the blob.
DATA_BLOB blobOf(std::string_view bytes)
{
    return DATA_BLOB{static_cast<DWORD>(bytes.size()), reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data()))};
}

// The bytes sealed for the user who runs the program, on this machine's keys; nothing when
// Windows refuses.
std::optional<std::string> sealed(const std::string& bytes)
{
    DATA_BLOB in = blobOf(bytes);
    DATA_BLOB entropy = blobOf(entropyText);
    DATA_BLOB out{};
    if (::CryptProtectData(&in, L"autoextract", &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out) == 0)
        return std::nullopt;
    std::string result(reinterpret_cast<const char*>(out.pbData), out.cbData);
    ::LocalFree(out.pbData);
    return result;
}

// Nothing for a seal that is damaged or not this user's.
std::optional<std::string> unsealed(const std::string& bytes)
{
    if (bytes.empty())
        return std::nullopt;
    DATA_BLOB in = blobOf(bytes);
    DATA_BLOB entropy = blobOf(entropyText);
    DATA_BLOB out{};
    if (::CryptUnprotectData(&in, nullptr, &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out) == 0)
        return std::nullopt;
    std::string result(reinterpret_cast<const char*>(out.pbData), out.cbData);
    ::SecureZeroMemory(out.pbData, out.cbData);
    ::LocalFree(out.pbData);
    return result;
}

// The list as one text: each password in hexadecimal, separated by separator.
std::string listText(const std::vector<std::string>& passwords)
{
    std::string list;
    for (const std::string& password : window_texts::cleanedPasswords(passwords)) {
        if (!list.empty())
            list.push_back(separator);
        list += hexOf(password);
    }
    return list;
}

std::vector<std::string> listOf(const std::string& list)
{
    std::vector<std::string> passwords;
    for (std::size_t start = 0; start < list.size();) {
        std::size_t end = list.find(separator, start);
        if (end == std::string::npos)
            end = list.size();
        passwords.push_back(bytesOf(list.substr(start, end - start)));
        start = end + 1;
    }
    return window_texts::cleanedPasswords(passwords);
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

SettingsStore::SettingsStore(std::wstring iniPath) : path_(std::move(iniPath))
{
    movePlainPasswords();
}

void SettingsStore::movePlainPasswords()
{
    std::lock_guard lock(mutex_);
    if (path_.empty() || !hasKey(plainPasswordsKey))
        return;
    std::vector<std::string> passwords = readPasswords();
    for (const std::string& password : listOf(read(plainPasswordsKey)))
        passwords.push_back(password);
    // The plain list goes only once the sealed one holds it.
    if (writePasswords(passwords))
        ::WritePrivateProfileStringW(section, plainPasswordsKey, nullptr, path_.c_str());
}

bool SettingsStore::hasKey(const wchar_t* key) const
{
    // A value no real entry can have tells a missing key from an empty one.
    wchar_t value[8] = {};
    ::GetPrivateProfileStringW(section, key, L"\x01", value, 8, path_.c_str());
    return !(value[0] == L'\x01' && value[1] == L'\0');
}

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

bool SettingsStore::write(const wchar_t* key, const std::string& value)
{
    if (path_.empty())
        return false;
    makeUnicodeFile(path_);
    return ::WritePrivateProfileStringW(section, key, wideText(value).c_str(), path_.c_str()) != 0;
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

bool SettingsStore::extractsIntoOwnFolder() const
{
    std::lock_guard lock(mutex_);
    return bytesOf(read(ownFolderKey)) == "1";
}

void SettingsStore::setExtractIntoOwnFolder(bool on)
{
    std::lock_guard lock(mutex_);
    write(ownFolderKey, hexOf(on ? "1" : "0"));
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
    // A seal that cannot be opened (damaged, or copied from another user or machine) is no list.
    const std::optional<std::string> list = unsealed(bytesOf(read(protectedPasswordsKey)));
    return list ? listOf(*list) : std::vector<std::string>{};
}

bool SettingsStore::writePasswords(const std::vector<std::string>& passwords)
{
    // Never the list in the clear: when Windows cannot seal it, it is not written.
    const std::optional<std::string> seal = sealed(listText(passwords));
    return seal && write(protectedPasswordsKey, hexOf(*seal));
}

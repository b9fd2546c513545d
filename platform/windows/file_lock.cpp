// The file opened with no sharing at all: a second open, from this process or another, is refused
// with a sharing violation until the handle is closed.

#include "platform/file_lock.h"

#include <windows.h>

#include "common/windows/wide_text.h"
#include "platform/windows/unique_handle.h"

struct FileLock::Held {
    UniqueHandle file;
};

FileLock::FileLock() = default;
FileLock::~FileLock() = default;
FileLock::FileLock(FileLock&&) noexcept = default;
FileLock& FileLock::operator=(FileLock&&) noexcept = default;

FileLock FileLock::take(const std::string& path)
{
    FileLock lock;
    UniqueHandle file{::CreateFileW(common::widePath(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr)};
    if (!file) {
        lock.heldByAnother_ = ::GetLastError() == ERROR_SHARING_VIOLATION;
        return lock;
    }
    lock.held_ = std::make_unique<Held>(Held{std::move(file)});
    return lock;
}

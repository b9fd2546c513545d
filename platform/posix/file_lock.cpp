// flock, not fcntl locks: an fcntl lock belongs to the process, so a second holder in the same
// process would be granted it; flock belongs to the open file, so every FileLock excludes the rest.

#include "platform/file_lock.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>

#include "common/unique_fd.h"

struct FileLock::Held {
    common::UniqueFd file;
};

FileLock::FileLock() = default;
FileLock::~FileLock() = default;
FileLock::FileLock(FileLock&&) noexcept = default;
FileLock& FileLock::operator=(FileLock&&) noexcept = default;

FileLock FileLock::take(const std::string& path)
{
    FileLock lock;
    common::UniqueFd file{::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600)};
    if (!file)
        return lock;
    if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
        lock.heldByAnother_ = errno == EWOULDBLOCK;
        return lock;
    }
    lock.held_ = std::make_unique<Held>(Held{std::move(file)});
    return lock;
}

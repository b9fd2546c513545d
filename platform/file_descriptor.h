#pragma once
// Small POSIX helpers shared by the file operations (internal to the platform library).

#include <cstddef>
#include <string>
#include <utility>

#include <unistd.h>

// Owns one open file descriptor and closes it when it goes out of scope.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept
    {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    explicit operator bool() const { return valid(); }
    // Closes the descriptor and reports whether the close worked (a late write error shows up here).
    bool close()
    {
        if (fd_ < 0) return true;
        return ::close(std::exchange(fd_, -1)) == 0;
    }
    void reset() { close(); }

private:
    int fd_ = -1;
};

// Writes all size bytes, going on after short writes and interrupted calls; false on any error
// (a full disk included).
bool writeAll(int fd, const void* data, std::size_t size);

// A hidden file name, marked as ours, for a file that is written completely in the folder where it
// belongs and only then renamed into place. Each call gives a different name (the caller creates it
// with O_EXCL and asks again on a clash). Short, so that it fits wherever the final name fits.
std::string temporaryFileName();

// The folder part and the last component of a path ("a/b/c" -> "a/b", "c"; "c" -> ".", "c").
std::pair<std::string, std::string> splitLastComponent(const std::string& path);

#pragma once
// The one owner of an open file descriptor, and the reads and writes that must not stop half-way.

#include <cstddef>
#include <cstdint>
#include <utility>

#include <unistd.h>

namespace common {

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
    // Gives the descriptor up without closing it.
    int release() { return std::exchange(fd_, -1); }
    // Closes the descriptor and reports whether the close worked (a late write error shows up here).
    bool close()
    {
        if (fd_ < 0)
            return true;
        return ::close(std::exchange(fd_, -1)) == 0;
    }
    void reset() { close(); }

private:
    int fd_ = -1;
};

// Writes all size bytes, going on after short writes and interrupted calls; false on any error
// (a full disk included).
bool writeAll(int fd, const void* data, std::size_t size);

// Writes all size bytes at offset, as writeAll does, without using the descriptor's own position
// (several threads may so write parts of one file, each at its own offset).
bool writeAllAt(int fd, std::uint64_t offset, const void* data, std::size_t size);

// Reads at most size bytes at offset without moving the descriptor's own position (a reader
// that reads the descriptor in order meanwhile is not disturbed): how many were read, 0 at the
// end, -1 with errno set.
std::int64_t readAt(int fd, std::uint64_t offset, void* buffer, std::size_t size);

// Reads exactly size bytes at offset; false on an error or when the file ends first.
bool readExactlyAt(int fd, std::uint64_t offset, void* buffer, std::size_t size);

}  // namespace common

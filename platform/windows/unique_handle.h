#pragma once
// The one owner of a Windows handle (internal to the platform library on Windows).

#include <windows.h>

#include <utility>

class UniqueHandle {
public:
    UniqueHandle() = default;
    // Takes a handle as the functions return it: both NULL and INVALID_HANDLE_VALUE mean none.
    explicit UniqueHandle(HANDLE handle) : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
    ~UniqueHandle() { reset(); }
    UniqueHandle(UniqueHandle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept
    {
        if (this != &other) {
            reset();
            handle_ = std::exchange(other.handle_, nullptr);
        }
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;

    HANDLE get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }
    // Gives the handle up without closing it.
    HANDLE release() { return std::exchange(handle_, nullptr); }
    // Closes the handle and reports whether that worked (a late write error shows up here).
    bool close() { return handle_ == nullptr || ::CloseHandle(std::exchange(handle_, nullptr)) != 0; }
    void reset() { close(); }

private:
    HANDLE handle_ = nullptr;
};

#pragma once
// An exclusive hold on a file, for one owner at a time across processes and within one: taken
// without waiting, let go when the object goes or the process ends, however it ends.

#include <memory>
#include <string>

class FileLock {
public:
    FileLock();
    ~FileLock();
    FileLock(FileLock&&) noexcept;
    FileLock& operator=(FileLock&&) noexcept;

    // Takes the lock on path, making the file when it is missing; not held() when someone else
    // holds it (heldByAnother()) or the file cannot be made or opened.
    static FileLock take(const std::string& path);
    bool held() const { return held_ != nullptr; }
    bool heldByAnother() const { return heldByAnother_; }

    struct Held;

private:
    std::unique_ptr<Held> held_;
    bool heldByAnother_ = false;
};

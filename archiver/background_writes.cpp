#include "archiver/background_writes.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/unique_fd.h"

namespace archiver {

struct BackgroundWrites::File::State {
    int error = 0;            // the first failed write's errno
    std::size_t pending = 0;  // buffers handed over and not yet written
};

BackgroundWrites::~BackgroundWrites()
{
    {
        std::unique_lock lock(mutex_);
        ending_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

std::unique_ptr<char[]> BackgroundWrites::takeBuffer()
{
    std::lock_guard lock(mutex_);
    if (spare_.empty())
        return std::make_unique<char[]>(bufferSize);
    std::unique_ptr<char[]> buffer = std::move(spare_.back());
    spare_.pop_back();
    return buffer;
}

void BackgroundWrites::submit(Job job)
{
    std::unique_lock lock(mutex_);
    if (!thread_.joinable())
        thread_ = std::thread(&BackgroundWrites::run, this);
    changed_.wait(lock, [this] { return jobs_.size() < buffersInFlight; });
    ++job.state->pending;
    jobs_.push_back(std::move(job));
    changed_.notify_all();
}

void BackgroundWrites::run()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return ending_ || !jobs_.empty(); });
        if (jobs_.empty())
            return;  // ending, and everything is written
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        busy_ = true;
        changed_.notify_all();  // room for another buffer
        const bool failedBefore = job.state->error != 0;
        lock.unlock();
        int error = 0;
        if (!failedBefore) {
            errno = 0;
            if (!common::writeAll(job.fd, job.bytes.get(), job.length))
                error = errno != 0 ? errno : EIO;
        }
        lock.lock();
        busy_ = false;
        if (error != 0 && job.state->error == 0)
            job.state->error = error;
        --job.state->pending;
        spare_.push_back(std::move(job.bytes));
        changed_.notify_all();
    }
}

BackgroundWrites::File::File(BackgroundWrites& writes, int fd, std::int64_t expectedSize)
    : writes_(writes), fd_(fd), expectedSize_(expectedSize), state_(std::make_shared<State>())
{
}

BackgroundWrites::File::~File()
{
    flush();
}

int BackgroundWrites::File::error()
{
    std::lock_guard lock(writes_.mutex_);
    return state_->error;
}

void BackgroundWrites::File::handOver()
{
    writes_.submit(Job{fd_, std::move(buffer_), used_, state_});
    used_ = 0;
    handedOver_ = true;
}

bool BackgroundWrites::File::append(const void* bytes, std::size_t length)
{
    if (handedOver_ && error() != 0)
        return false;
    const bool wholeFile = appended_ == 0 && expectedSize_ >= 0 && length == static_cast<std::uint64_t>(expectedSize_);
    appended_ += length;
    if (wholeFile && length <= bufferSize) {
        errno = 0;
        if (common::writeAll(fd_, bytes, length))
            return true;
        std::lock_guard lock(writes_.mutex_);
        state_->error = errno != 0 ? errno : EIO;
        return false;
    }
    const auto* from = static_cast<const char*>(bytes);
    while (length > 0) {
        if (!buffer_)
            buffer_ = writes_.takeBuffer();
        const std::size_t part = std::min(length, bufferSize - used_);
        std::memcpy(buffer_.get() + used_, from, part);
        used_ += part;
        from += part;
        length -= part;
        if (used_ == bufferSize)
            handOver();
    }
    return true;
}

int BackgroundWrites::File::flush()
{
    if (!handedOver_) {
        // Nothing went to the thread: the little there is is written here, at once.
        int failed = 0;
        if (used_ > 0) {
            errno = 0;
            if (!common::writeAll(fd_, buffer_.get(), used_))
                failed = errno != 0 ? errno : EIO;
            used_ = 0;
        }
        std::lock_guard lock(writes_.mutex_);
        if (buffer_)
            writes_.spare_.push_back(std::move(buffer_));
        if (failed != 0 && state_->error == 0)
            state_->error = failed;
        return state_->error;
    }
    if (used_ > 0)
        handOver();
    else if (buffer_) {
        std::lock_guard lock(writes_.mutex_);
        writes_.spare_.push_back(std::move(buffer_));
    }
    std::unique_lock lock(writes_.mutex_);
    writes_.changed_.wait(lock, [this] { return state_->pending == 0; });
    return state_->error;
}

}  // namespace archiver

/*
 * Runs one worker thread, started by the first submit, that takes Jobs from a deque in order. For
 * each job it writes the bytes, then copies the range from another descriptor, then, if the job
 * carries a descriptor to close, finishes and closes it and records a Closed entry. File, on the
 * reading thread, gathers appended bytes into bufferSize buffers and passes each full one to
 * submit, which blocks while the queue is at its byte or closing-file limit. The queue, counters,
 * spare buffers and every file's State are guarded by mutex_: jobsHandedOver_ wakes the thread and
 * jobsDone_ wakes the reader. Full-size buffers return to spare_ after use.
 */
#include "archiver/background_writes.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "archiver/file_system.h"
#include "archiver/interruption.h"

namespace archiver {

namespace {

// Full-size buffers kept for the next files instead of being freed and allocated again.
constexpr std::size_t sparesKept = 6;
// The most the kernel is asked to copy at once, so that a stop request is seen between pieces.
constexpr std::uint64_t largestCopy = std::uint64_t{64} << 20;

}  // namespace

struct BackgroundWrites::File::State {
    int error = 0;            // the first failed write's errno
    std::size_t pending = 0;  // jobs handed over and not yet done
};

// run returns only once the queue is empty, so every job handed over is still done before the
// join.
BackgroundWrites::~BackgroundWrites()
{
    {
        std::unique_lock lock(mutex_);
        ending_ = true;
    }
    jobsHandedOver_.notify_one();
    if (thread_.joinable())
        thread_.join();
}

std::vector<BackgroundWrites::Closed> BackgroundWrites::takeClosed()
{
    std::vector<Closed> closed;
    std::lock_guard lock(mutex_);
    // Swapping leaves closed_ empty for the next call; the entries are in the order the single
    // thread took jobs from the front of the deque.
    closed.swap(closed_);
    return closed;
}

template <class Done>
void BackgroundWrites::waitUntil(std::unique_lock<std::mutex>& lock, Done done)
{
    if (done())
        return;
    // submit may leave the thread asleep with small closing jobs queued; without this wake the
    // reader could wait forever for room or for completion.
    if (sleeping_ && !jobs_.empty())
        jobsHandedOver_.notify_one();
    jobsDone_.wait(lock, done);
}

void BackgroundWrites::waitForAll()
{
    std::unique_lock lock(mutex_);
    // busy_ covers the job already taken off the deque, so an empty queue alone does not mean its
    // file is written and closed.
    waitUntil(lock, [this] { return jobs_.empty() && !busy_; });
}

std::vector<char> BackgroundWrites::takeBuffer(std::int64_t expectedSize)
{
    std::vector<char> buffer;
    // A small file gets a buffer of its own size: many of them may wait to be closed at once.
    if (expectedSize >= 0 && static_cast<std::uint64_t>(expectedSize) < bufferSize) {
        buffer.reserve(static_cast<std::size_t>(expectedSize));
        return buffer;
    }
    {
        std::lock_guard lock(mutex_);
        if (!spare_.empty()) {
            buffer = std::move(spare_.back());
            spare_.pop_back();
            return buffer;
        }
    }
    buffer.reserve(bufferSize);
    return buffer;
}

void BackgroundWrites::keepSpare(std::vector<char> buffer)
{
    // Only buffers of at least bufferSize capacity are kept, at most sparesKept; the rest are
    // freed when buffer goes out of scope.
    if (buffer.capacity() >= bufferSize && spare_.size() < sparesKept) {
        buffer.clear();
        spare_.push_back(std::move(buffer));
    }
}

void BackgroundWrites::submit(Job job)
{
    const std::size_t length = job.bytes.size();
    const bool closes = job.closeAfter.valid();
    const bool largeCopy = job.copy.length >= bufferSize;
    std::unique_lock lock(mutex_);
    // Started on the first submit; a File that flushes before any handover writes inline and needs
    // no thread.
    if (!thread_.joinable()) {
        try {
            thread_ = std::thread(&BackgroundWrites::run, this);
        } catch (const std::system_error&) {
            // The system has no room for another thread's stack: the run is out of memory.
            stopForLackOfMemory();
        }
    }
    // The bytes must fit under bytesInFlight, unless nothing is queued, so one oversized job still
    // passes; a closing job also needs fewer than filesInFlight files queued. With 3 MiB queued a
    // 1 MiB buffer passes (4 MiB ≤ 4 MiB); the next one waits.
    waitUntil(lock, [&] {
        return (bytesQueued_ == 0 || bytesQueued_ + length <= bytesInFlight) &&
               (!closes || filesQueued_ < filesInFlight);
    });
    bytesQueued_ += length;
    if (closes)
        ++filesQueued_;
    // Counted before queueing, under the same mutex run decrements it with, so flush always waits
    // for this job.
    ++job.state->pending;
    jobs_.push_back(std::move(job));
    // A sleeping thread is woken at once for a job that closes nothing, for a large copy, or once
    // 8 closing files or a full buffer's worth of bytes are queued.
    if (sleeping_ && (!closes || largeCopy || filesQueued_ >= filesPerWake || bytesQueued_ >= bufferSize))
        jobsHandedOver_.notify_one();
}

int BackgroundWrites::finishAndClose(common::UniqueFd& file, const Closing& closing)
{
    const int fd = file.get();
    if (closing.mode)
        setMode(fd, *closing.mode);
    if (closing.originMark)
        markOrigin(fd, *closing.originMark);
    if (closing.readOnly)
        markReadOnly(fd);
    if (closing.modificationTime)
        setModificationTime(fd, *closing.modificationTime);
    errno = 0;
    // A close interrupted by a signal (EINTR) counts as success; a failure that leaves errno at 0
    // is reported as EIO.
    if (!file.close() && errno != EINTR)
        return errno != 0 ? errno : EIO;
    return 0;
}

int BackgroundWrites::copy(int toFd, const CopyRange& range)
{
    std::uint64_t from = range.offset;
    std::uint64_t left = range.length;
    bool kernelCopies = true;
    while (left > 0) {
        if (interruptionRequested())
            return ECANCELED;
        // At most 64 MiB per step, so interruptionRequested is checked between pieces: a 100 MiB
        // range takes at least two kernel calls.
        const std::size_t chunk = static_cast<std::size_t>(std::min(left, largestCopy));
        if (kernelCopies) {
            const std::int64_t copied = copyWithoutReading(range.fromFd, &from, toFd, chunk);
            if (copied > 0) {
                // copyWithoutReading has advanced from itself; a short copy just loops for the
                // rest.
                left -= static_cast<std::uint64_t>(copied);
                continue;
            }
            if (copied == 0)
                return EIO;  // the archive ends before the data does
            if (errno == EINTR)
                continue;
            // These errno values mean the kernel cannot copy between these descriptors, so the
            // copy goes on through copyBuffer_; any other error ends it.
            if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
                return errno;
            kernelCopies = false;  // not between these two files: through a buffer
        }
        // Allocated once, on first need, and reused by every later buffered copy on this thread.
        if (copyBuffer_.empty())
            copyBuffer_.resize(bufferSize);
        const std::int64_t got =
            common::readAt(range.fromFd, from, copyBuffer_.data(), std::min<std::size_t>(chunk, copyBuffer_.size()));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return got == 0 ? EIO : errno;
        errno = 0;
        if (!common::writeAll(toFd, copyBuffer_.data(), static_cast<std::size_t>(got)))
            return errno != 0 ? errno : EIO;
        from += static_cast<std::uint64_t>(got);
        left -= static_cast<std::uint64_t>(got);
    }
    return 0;
}

void BackgroundWrites::run()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        if (!ending_ && jobs_.empty()) {
            // sleeping_ tells submit and waitUntil that a notify is needed to get the thread
            // going.
            sleeping_ = true;
            jobsHandedOver_.wait(lock, [this] { return ending_ || !jobs_.empty(); });
            sleeping_ = false;
        }
        if (jobs_.empty())
            return;  // ending, and everything is done
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        // The bytes leave the count as soon as the job is taken, so the reader can queue the next
        // buffer while this one is written.
        bytesQueued_ -= job.bytes.size();
        busy_ = true;
        jobsDone_.notify_all();  // room for more
        // Read under the lock: after a file's first error its later jobs write nothing, and a
        // closing job only releases the descriptor.
        const bool failedBefore = job.state->error != 0;
        // Unlocked for the I/O, so the reader can keep submitting and filling buffers.
        lock.unlock();
        int error = 0;
        if (!failedBefore && !job.bytes.empty()) {
            errno = 0;
            if (!common::writeAll(job.fd, job.bytes.data(), job.bytes.size()))
                error = errno != 0 ? errno : EIO;
        }
        if (!failedBefore && error == 0 && job.copy.length > 0)
            error = copy(job.fd, job.copy);
        const bool closes = job.closeAfter.valid();
        if (closes) {
            if (!failedBefore && error == 0)
                error = finishAndClose(job.closeAfter, job.closing);
            else
                job.closeAfter.reset();
        }
        lock.lock();
        busy_ = false;
        // Only the first error is kept, so the Closed entry carries an earlier job's error even
        // when this job did nothing.
        if (error != 0 && job.state->error == 0)
            job.state->error = error;
        --job.state->pending;
        if (closes) {
            closed_.push_back({job.ticket, job.state->error});
            --filesQueued_;
        }
        // Returns the job's buffer to spare_ if it is full-size; any descriptor it carried is
        // closed by now.
        keepSpare(std::move(job.bytes));
        jobsDone_.notify_all();
    }
}

BackgroundWrites::File::File(BackgroundWrites& writes, int fd, std::int64_t expectedSize)
    : writes_(writes), fd_(fd), expectedSize_(expectedSize), state_(std::make_shared<State>())
{
}

BackgroundWrites::File::~File()
{
    // Waits for handed-over data, so the descriptor must outlive this File unless closeLater took
    // it; after closeLater it returns at once.
    flush();
}

int BackgroundWrites::File::error()
{
    std::lock_guard lock(writes_.mutex_);
    return state_->error;
}

void BackgroundWrites::File::handOver()
{
    writes_.submit(Job{fd_, std::move(buffer_), copy_, state_, {}, {}, 0});
    // Leaves buffer_ empty with no capacity, so append takes a fresh buffer next time.
    buffer_ = std::vector<char>();
    copy_ = CopyRange();
    handedOver_ = true;
}

bool BackgroundWrites::File::append(const void* bytes, std::size_t length)
{
    // Appends are refused after closeLater, after a copyLater range (the copy has to come last)
    // and once a handed-over write has failed.
    if (closedLater_ || copy_.length > 0 || (handedOver_ && error() != 0))
        return false;
    const auto* from = static_cast<const char*>(bytes);
    while (length > 0) {
        if (buffer_.capacity() == 0)
            buffer_ = writes_.takeBuffer(handedOver_ ? -1 : expectedSize_);
        // Fills each buffer to exactly bufferSize: with no declared size, 2.5 MiB appended hands
        // over two full buffers and keeps 0.5 MiB.
        const std::size_t part = std::min(length, bufferSize - buffer_.size());
        buffer_.insert(buffer_.end(), from, from + part);
        from += part;
        length -= part;
        if (buffer_.size() == bufferSize)
            handOver();
    }
    return true;
}

void BackgroundWrites::File::copyLater(int fromFd, std::uint64_t offset, std::uint64_t length)
{
    // A later call replaces a range not yet handed over; a zero length is ignored.
    if (!closedLater_ && length > 0)
        copy_ = CopyRange{fromFd, offset, length};
}

int BackgroundWrites::File::flush()
{
    // After closeLater the thread owns the file, and its outcome comes through takeClosed.
    if (closedLater_)
        return 0;
    // Only the thread copies, so a pending range is always handed over.
    if (copy_.length > 0)
        handOver();
    if (!handedOver_) {
        // Nothing went to the thread: the little there is is written here, at once.
        int failed = 0;
        if (!buffer_.empty()) {
            errno = 0;
            if (!common::writeAll(fd_, buffer_.data(), buffer_.size()))
                failed = errno != 0 ? errno : EIO;
        }
        std::lock_guard lock(writes_.mutex_);
        writes_.keepSpare(std::move(buffer_));
        buffer_ = std::vector<char>();
        // state_ is touched under mutex_ even on this inline path, because the thread reads and
        // writes it under that mutex.
        if (failed != 0 && state_->error == 0)
            state_->error = failed;
        return state_->error;
    }
    if (!buffer_.empty())
        handOver();
    std::unique_lock lock(writes_.mutex_);
    writes_.keepSpare(std::move(buffer_));
    buffer_ = std::vector<char>();
    // Waits only for this file's jobs, counted by state_->pending, not for other files'.
    writes_.waitUntil(lock, [this] { return state_->pending == 0; });
    return state_->error;
}

void BackgroundWrites::File::closeLater(common::UniqueFd fd, const Closing& closing, std::uint64_t ticket)
{
    // Set first, so that append, copyLater and flush, including the destructor's, do nothing more.
    closedLater_ = true;
    // The data still goes to fd_; the UniqueFd passed in is what the thread finishes and closes,
    // and the ticket tags its Closed entry.
    writes_.submit(Job{fd_, std::move(buffer_), copy_, state_, std::move(fd), closing, ticket});
    buffer_ = std::vector<char>();
    copy_ = CopyRange();
}

}  // namespace archiver

#include "archiver/seven_zip_decoding_pool.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <system_error>

#include "archiver/interruption.h"
#include "archiver/libarchive_reader.h"

namespace archiver {

namespace {

// How often a waiting reading thread looks whether a stop was requested.
constexpr auto stopCheckInterval = std::chrono::milliseconds(50);
// What a worker's reader reads at a time: the folders' packed data is read in one direction.
constexpr std::size_t readSize = 256 * 1024;

struct ArchiveCloser {
    void operator()(archive* handle) const { archive_read_free(handle); }
};

// The archive as a worker's libarchive reader sees it: read at a position of the worker's own
// (common::readAt), so that no other thread's reads move it.
class PositionedSource {
public:
    PositionedSource(int fd, std::uint64_t size) : fd_(fd), size_(size), buffer_(readSize) {}

    static la_ssize_t read(archive* /*handle*/, void* self, const void** bytes)
    {
        auto& source = *static_cast<PositionedSource*>(self);
        std::int64_t got = 0;
        do {
            got = common::readAt(source.fd_, source.position_, source.buffer_.data(), source.buffer_.size());
        } while (got < 0 && errno == EINTR);
        if (got < 0)
            return ARCHIVE_FATAL;
        source.position_ += static_cast<std::uint64_t>(got);
        *bytes = source.buffer_.data();
        return static_cast<la_ssize_t>(got);
    }

    static la_int64_t seek(archive* /*handle*/, void* self, la_int64_t offset, int whence)
    {
        auto& source = *static_cast<PositionedSource*>(self);
        const auto base = static_cast<la_int64_t>(whence == SEEK_SET   ? 0
                                                  : whence == SEEK_CUR ? source.position_
                                                                       : source.size_);
        if (offset < -base)
            return ARCHIVE_FATAL;
        source.position_ = static_cast<std::uint64_t>(base + offset);
        return static_cast<la_int64_t>(source.position_);
    }

private:
    int fd_;
    std::uint64_t size_;
    std::uint64_t position_ = 0;
    std::vector<char> buffer_;
};

// A worker's file as the data copying of the reading thread takes it.
class WorkerEntryData final : public EntryData {
public:
    explicit WorkerEntryData(WorkerData& data) : data_(data) {}
    bool write(const void* bytes, std::size_t length) override { return data_.write(bytes, length); }
    bool copyLater(int /*archiveFd*/, off_t /*offset*/, std::uint64_t /*length*/) override { return false; }
    void finish(DataOutcome outcome) override { data_.close(outcome); }

private:
    WorkerData& data_;
};

}  // namespace

struct SevenZipDecodingPool::Job {
    std::uint64_t entryIndex = 0;
    std::int64_t expectedSize = -1;
    std::unique_ptr<WorkerData> data;
    bool done = false;
    // The folder could not be decoded on: the read ends here, as it does on one thread.
    bool endsRead = false;
    ReadOutcome readOutcome = ReadOutcome::Fatal;
    std::string message;
};

// A worker's libarchive reader, which walks the headers as the reading thread's does, to the
// entries handed to it.
class SevenZipDecodingPool::Worker {
public:
    Worker(int archiveFd, std::uint64_t archiveSize) : source_(archiveFd, archiveSize) {}

    void decode(Job& job)
    {
        if (!broken_)
            reachEntry(job.entryIndex);
        if (broken_) {
            job.data->close(DataOutcome::Interrupted);
            job.endsRead = true;
            job.readOutcome = brokenOutcome_;
            job.message = brokenMessage_;
            return;
        }
        WorkerEntryData data(*job.data);
        if (!copyLibarchiveData(handle_.get(), job.expectedSize, data, job.readOutcome, job.message)) {
            // The reader cannot go on: this entry ends the read, and what this worker still has is
            // after it.
            job.endsRead = true;
            breakWith(job.readOutcome, job.message);
        }
    }

private:
    // Reads headers until the reader stands at entry number index.
    void reachEntry(std::uint64_t index)
    {
        if (!handle_ && !open())
            return;
        while (headersRead_ <= index) {
            archive_entry* item = nullptr;
            const int result = archive_read_next_header(handle_.get(), &item);
            if (result == ARCHIVE_EOF || result == ARCHIVE_FATAL || result == ARCHIVE_RETRY || !item) {
                // The reading thread read these headers already: the archive changed under the run.
                breakWith(ReadOutcome::Fatal,
                          result == ARCHIVE_EOF ? std::string("the archive ended early") : errorText());
                return;
            }
            ++headersRead_;
        }
    }

    bool open()
    {
        handle_.reset(archive_read_new());
        if (!handle_) {
            breakWith(ReadOutcome::OutOfMemory, "cannot make a 7z reader");
            return false;
        }
        archive* a = handle_.get();
        archive_read_support_format_7zip(a);
        archive_read_set_callback_data(a, &source_);
        archive_read_set_read_callback(a, &PositionedSource::read);
        archive_read_set_seek_callback(a, &PositionedSource::seek);
        if (archive_read_open1(a) != ARCHIVE_OK) {
            breakWith(archive_errno(a) == ENOMEM ? ReadOutcome::OutOfMemory : ReadOutcome::Fatal, errorText());
            return false;
        }
        return true;
    }

    std::string errorText() const
    {
        const char* text = handle_ ? archive_error_string(handle_.get()) : nullptr;
        return text ? text : "unknown error";
    }

    void breakWith(ReadOutcome outcome, std::string message)
    {
        broken_ = true;
        brokenOutcome_ = outcome;
        brokenMessage_ = std::move(message);
    }

    PositionedSource source_;
    std::unique_ptr<archive, ArchiveCloser> handle_;
    std::uint64_t headersRead_ = 0;
    bool broken_ = false;
    ReadOutcome brokenOutcome_ = ReadOutcome::Fatal;
    std::string brokenMessage_;
};

unsigned SevenZipDecodingPool::workersFor(unsigned threads, unsigned folders, std::uint64_t largestDictionary)
{
    const std::uint64_t fitting = largestDictionary == 0 ? threads : dictionariesTogether / largestDictionary;
    return static_cast<unsigned>(std::max<std::uint64_t>(1, std::min<std::uint64_t>({threads, folders, fitting})));
}

SevenZipDecodingPool::SevenZipDecodingPool(std::vector<common::UniqueFd> archiveFds, std::uint64_t archiveSize,
                                           EntrySink& sink)
    : archiveFds_(std::move(archiveFds)), archiveSize_(archiveSize), sink_(sink)
{
    const auto workers = static_cast<unsigned>(std::max<std::size_t>(archiveFds_.size(), 1));
    mostWaiting_ = filesWaiting(workers);
    mostUntaken_ = entriesUntaken(workers);
    waiting_.resize(archiveFds_.size());
    try {
        for (std::size_t i = 0; i < archiveFds_.size(); ++i)
            threads_.emplace_back(&SevenZipDecodingPool::work, this, i);
    } catch (const std::system_error&) {
        // The system has no room for another thread's stack: the run is out of memory.
        stopForLackOfMemory();
    }
}

SevenZipDecodingPool::~SevenZipDecodingPool()
{
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
    }
    workWaiting_.notify_all();
    for (std::thread& thread : threads_)
        thread.join();
    // Files still handed over are removed as their data goes (WorkerData's destructor), here on
    // the reading thread.
    handedOver_.clear();
}

void SevenZipDecodingPool::submit(std::uint64_t entryIndex, unsigned folder, std::int64_t expectedSize,
                                  std::unique_ptr<WorkerData> data)
{
    auto job = std::make_unique<Job>();
    job->entryIndex = entryIndex;
    job->expectedSize = expectedSize;
    job->data = std::move(data);
    std::unique_lock lock(mutex_);
    takeBackDone(lock);
    while (waitingCount_ >= mostWaiting_ || handedOver_.size() >= mostUntaken_) {
        waitForWorkers(lock);
        takeBackDone(lock);
    }
    waiting_[folder % waiting_.size()].push_back(job.get());
    ++waitingCount_;
    handedOver_.push_back(std::move(job));
    lock.unlock();
    // Each worker waits for its own entries: all are woken, the one that owns the folder goes on.
    workWaiting_.notify_all();
}

bool SevenZipDecodingPool::finishAll(ReadOutcome& outcome, std::string& message)
{
    std::unique_lock lock(mutex_);
    takeBackDone(lock);
    while (!handedOver_.empty()) {
        waitForWorkers(lock);
        takeBackDone(lock);
    }
    if (readEnded_) {
        outcome = endOutcome_;
        message = endMessage_;
    }
    return !readEnded_;
}

void SevenZipDecodingPool::takeBackDone(std::unique_lock<std::mutex>& lock)
{
    while (!handedOver_.empty() && handedOver_.front()->done) {
        std::unique_ptr<Job> job = std::move(handedOver_.front());
        handedOver_.pop_front();
        lock.unlock();
        takeBack(*job);
        job.reset();
        lock.lock();
    }
}

void SevenZipDecodingPool::waitForWorkers(std::unique_lock<std::mutex>& lock)
{
    // The workers stop at their next bytes once a stop is requested; the run is ended from here.
    workersMoved_.wait_for(lock, stopCheckInterval);
    if (interruptionRequested()) {
        lock.unlock();
        stopForInterruption();
    }
}

void SevenZipDecodingPool::takeBack(Job& job)
{
    if (readEnded_) {
        job.data->settle(false);
        return;
    }
    job.data->settle(true);
    if (job.endsRead) {
        readEnded_ = true;
        endOutcome_ = job.readOutcome;
        endMessage_ = job.message;
    }
}

void SevenZipDecodingPool::work(std::size_t index)
{
    Worker worker(archiveFds_[index].get(), archiveSize_);
    std::deque<Job*>& mine = waiting_[index];
    std::unique_lock lock(mutex_);
    for (;;) {
        workWaiting_.wait(lock, [&] { return ending_ || !mine.empty(); });
        if (ending_)
            return;
        Job& job = *mine.front();
        mine.pop_front();
        --waitingCount_;
        // After an entry that ended the read nothing is kept: its data is not decoded.
        const bool skip = firstEnding_ && job.entryIndex > *firstEnding_;
        lock.unlock();
        workersMoved_.notify_all();
        if (skip)
            job.data->close(DataOutcome::Interrupted);
        else
            worker.decode(job);
        lock.lock();
        job.done = true;
        if (job.endsRead && (!firstEnding_ || job.entryIndex < *firstEnding_))
            firstEnding_ = job.entryIndex;
        workersMoved_.notify_all();
    }
}

}  // namespace archiver

#include "archiver/zip_decoding_pool.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>
#include <optional>
#include <system_error>

#include "archiver/deflate64.h"
#include "archiver/interruption.h"
#include "archiver/problem_log.h"
#include "archiver/zip_entry_streams.h"
#include "common/unique_fd.h"
#include "common/zip_format.h"

namespace archiver {

namespace {

constexpr std::uint16_t storedMethod = 0;
constexpr std::uint16_t deflateMethod = 8;
// How often a waiting reading thread looks whether a stop was requested.
constexpr auto stopCheckInterval = std::chrono::milliseconds(50);

// Reads count bytes at offset, retrying interrupted reads; how many came (fewer at the file's end),
// or -1.
std::int64_t readFully(int fd, std::uint64_t offset, unsigned char* buffer, std::size_t count)
{
    std::size_t got = 0;
    while (got < count) {
        const std::int64_t read = common::readAt(fd, offset + got, buffer + got, count - got);
        if (read < 0 && errno == EINTR)
            continue;
        if (read < 0)
            return -1;
        if (read == 0)
            break;
        got += static_cast<std::size_t>(read);
    }
    return static_cast<std::int64_t>(got);
}

}  // namespace

struct ZipDecodingPool::Job {
    const ZipDirectoryEntry* record = nullptr;
    std::unique_ptr<WorkerData> data;
    bool done = false;
    DataOutcome outcome = DataOutcome::Interrupted;
    // The data could not be decoded at all: the read ends here, as libarchive's does.
    bool endsRead = false;
    std::string problem;  // the decoder's reason, when the data could not be decoded
};

// What one worker keeps between entries: its decoders (made for the first entry that needs each)
// and a buffer for stored data.
class ZipDecodingPool::Worker {
public:
    explicit Worker(int archiveFd) : archiveFd_(archiveFd) {}

    void decode(Job& job)
    {
        const ZipDirectoryEntry& record = *job.record;
        if (record.method == storedMethod)
            copyStored(job);
        else
            inflate(job, record.method == deflateMethod ? deflate_ : deflate64_,
                    record.method == deflateMethod ? DeflateVariant::Deflate : DeflateVariant::Deflate64);
        job.data->close(job.outcome);
    }

private:
    // Stored data is checked like any other: its CRC-32 is computed as it is copied.
    void copyStored(Job& job)
    {
        const ZipDirectoryEntry& record = *job.record;
        if (buffer_.empty())
            buffer_.resize(bufferSize);
        uLong crc = ::crc32(0, nullptr, 0);
        std::uint64_t offset = *record.dataOffset;
        for (std::uint64_t left = record.compressedSize; left > 0;) {
            const std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer_.size()));
            const std::int64_t got = readFully(archiveFd_, offset, buffer_.data(), length);
            if (got < static_cast<std::int64_t>(length)) {
                job.outcome = DataOutcome::Unreadable;
                job.endsRead = true;
                job.problem = got < 0 ? std::string("cannot read the archive: ") + std::strerror(errno)
                                      : "the archive ends inside the entry's data";
                return;
            }
            crc = ::crc32_z(crc, buffer_.data(), length);
            if (!job.data->write(buffer_.data(), length)) {
                job.outcome = DataOutcome::Interrupted;
                return;
            }
            offset += length;
            left -= length;
        }
        job.outcome =
            static_cast<std::uint32_t>(crc) == record.crc32 ? DataOutcome::Complete : DataOutcome::ChecksumError;
    }

    void inflate(Job& job, std::unique_ptr<Deflate64Decoder>& decoder, DeflateVariant variant)
    {
        const ZipDirectoryEntry& record = *job.record;
        if (!decoder)
            decoder = std::make_unique<Deflate64Decoder>(variant);
        ZipEntryBytes input(archiveFd_, *record.dataOffset, record.compressedSize);
        CheckedZipOutput<WorkerData> output(*job.data);
        const InflateResult result = decoder->decode(input, output, record.uncompressedSize);
        switch (result) {
        case InflateResult::Done:
            job.outcome = output.matches(record) ? DataOutcome::Complete : DataOutcome::ChecksumError;
            return;
        case InflateResult::WriteFailed:
            job.outcome = DataOutcome::Interrupted;
            return;
        case InflateResult::TooLong:
            // More data than declared: libarchive's Deflate reads it to the end and the file is
            // discarded as damaged, the read going on; Deflate64 is refused with the decoder's reason.
            if (variant == DeflateVariant::Deflate) {
                job.outcome = DataOutcome::ChecksumError;
                return;
            }
            break;
        case InflateResult::Truncated:
        case InflateResult::Corrupt:
        case InflateResult::ReadFailed:
            break;
        }
        job.outcome = DataOutcome::Unreadable;
        job.problem = decoder->problem();
        // Damaged Deflate data ends libarchive's read of the whole archive; Deflate64, which was
        // always decoded here, costs the one file.
        job.endsRead = variant == DeflateVariant::Deflate;
    }

    static constexpr std::size_t bufferSize = 256 * 1024;
    int archiveFd_;
    std::unique_ptr<Deflate64Decoder> deflate_;
    std::unique_ptr<Deflate64Decoder> deflate64_;
    std::vector<unsigned char> buffer_;
};

bool ZipDecodingPool::decodesAll(const std::vector<ZipDirectoryEntry>& directory)
{
    if (directory.empty())
        return false;
    return std::all_of(directory.begin(), directory.end(), [](const ZipDirectoryEntry& record) {
        const bool methodKnown = record.method == deflateMethod || record.method == common::zip::deflate64Method ||
                                 (record.method == storedMethod && record.compressedSize == record.uncompressedSize);
        return (record.flags & 0x0001) == 0 && methodKnown && record.dataOffset.has_value();
    });
}

ZipDecodingPool::ZipDecodingPool(std::vector<common::UniqueFd> archiveFds, EntrySink& sink)
    : archiveFds_(std::move(archiveFds)), sink_(sink)
{
    const auto threads = static_cast<unsigned>(std::max<std::size_t>(archiveFds_.size(), 1));
    mostWaiting_ = filesWaiting(threads);
    mostUntaken_ = entriesUntaken(threads);
    try {
        for (const common::UniqueFd& fd : archiveFds_)
            threads_.emplace_back(&ZipDecodingPool::work, this, fd.get());
    } catch (const std::system_error&) {
        // The system has no room for another thread's stack: the run is out of memory.
        stopForLackOfMemory();
    }
}

ZipDecodingPool::~ZipDecodingPool()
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

void ZipDecodingPool::submit(const ZipDirectoryEntry& record, std::unique_ptr<WorkerData> data)
{
    auto job = std::make_unique<Job>();
    job->record = &record;
    job->data = std::move(data);
    std::unique_lock lock(mutex_);
    takeBackDone(lock);
    while (waiting_.size() >= mostWaiting_ || handedOver_.size() >= mostUntaken_) {
        waitForWorkers(lock);
        takeBackDone(lock);
    }
    const bool large = record.compressedSize >= largeEntry;
    waiting_.push_back(job.get());
    handedOver_.push_back(std::move(job));
    const bool wake = idleWorkers_ > 0 && (large || waiting_.size() >= entriesPerWake);
    lock.unlock();
    if (wake)
        workWaiting_.notify_one();
}

bool ZipDecodingPool::finishAll(std::string& message)
{
    std::unique_lock lock(mutex_);
    takeBackDone(lock);
    while (!handedOver_.empty()) {
        waitForWorkers(lock);
        takeBackDone(lock);
    }
    if (readEnded_)
        message = endMessage_;
    return !readEnded_;
}

void ZipDecodingPool::takeBackDone(std::unique_lock<std::mutex>& lock)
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

void ZipDecodingPool::waitForWorkers(std::unique_lock<std::mutex>& lock)
{
    // Entries left waiting for a batch to fill are not left waiting for this thread.
    if (idleWorkers_ > 0 && !waiting_.empty())
        workWaiting_.notify_all();
    // The workers stop at their next bytes once a stop is requested; the run is ended from here.
    workersMoved_.wait_for(lock, stopCheckInterval);
    if (interruptionRequested()) {
        lock.unlock();
        stopForInterruption();
    }
}

void ZipDecodingPool::takeBack(Job& job)
{
    if (readEnded_) {
        job.data->settle(false);
        return;
    }
    job.data->settle(true);
    const std::string name = shownName(job.record->name);
    if (job.endsRead) {
        readEnded_ = true;
        endMessage_ = name + ": the compressed data cannot be decoded (" + job.problem + ")";
    } else if (!job.problem.empty()) {
        sink_.warn(name + ": Deflate64 data: " + job.problem);
    }
}

void ZipDecodingPool::work(int archiveFd)
{
    Worker worker(archiveFd);
    std::unique_lock lock(mutex_);
    for (;;) {
        if (!ending_ && waiting_.empty()) {
            ++idleWorkers_;
            workWaiting_.wait(lock, [this] { return ending_ || !waiting_.empty(); });
            --idleWorkers_;
        }
        if (ending_)
            return;
        Job& job = *waiting_.front();
        waiting_.pop_front();
        const bool skip = anyEndsRead_;
        lock.unlock();
        workersMoved_.notify_all();
        if (skip)
            job.data->close(DataOutcome::Interrupted);  // after the entry that ended the read: removed
        else
            worker.decode(job);
        lock.lock();
        job.done = true;
        if (job.endsRead)
            anyEndsRead_ = true;
        workersMoved_.notify_all();
    }
}

}  // namespace archiver

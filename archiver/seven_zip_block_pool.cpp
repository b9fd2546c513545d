#include "archiver/seven_zip_block_pool.h"

#include <archive.h>
#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>
#include <system_error>

#include "archiver/interruption.h"
#include "archiver/seven_zip_decoding_pool.h"

namespace archiver {

namespace {

// How often a waiting reading thread looks whether a stop was requested.
constexpr auto stopCheckInterval = std::chrono::milliseconds(50);
// A worker reads a block's packed bytes, and hands its output to the files, this much at a time.
constexpr std::size_t inputSize = 256 * 1024;
constexpr std::size_t outputSize = 1 << 20;

// What libarchive says when liblzma stops on a folder's data: the same words here, so that a run
// ends alike whichever way the folder was decoded.
std::string decoderFailure(int code)
{
    return "Decompression failed(" + std::to_string(code) + ")";
}

// The CRC-32 of the bytes of crc1 followed by those of crc2 (length2 bytes). zlib's length is a
// z_off_t, which may be 32 bits wide: a long part is joined in steps (joining a CRC-32 with that
// of nothing moves it over zeros, and the moves add up).
uLong joinCrc(uLong crc1, uLong crc2, std::uint64_t length2)
{
    constexpr std::uint64_t step = std::uint64_t{1} << 30;
    while (length2 > step) {
        crc1 = ::crc32_combine(crc1, 0, static_cast<z_off_t>(step));
        length2 -= step;
    }
    return ::crc32_combine(crc1, crc2, static_cast<z_off_t>(length2));
}

}  // namespace

struct SevenZipBlockPool::Job {
    std::size_t local = 0;  // the folder's substream
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::optional<std::uint32_t> crc;
    std::unique_ptr<WorkerData> data;
    // The file's bytes in each block it spans, from firstBlock on: written by that block's worker.
    struct Part {
        std::uint64_t expected = 0;
        std::uint64_t written = 0;
        uLong crc = 0;
    };
    std::mutex mutex;  // the parts, the file: one worker at a time
    std::size_t firstBlock = 0;
    std::vector<Part> parts;
    std::size_t partsLeft = 0;
    bool writeFailed = false;
    bool done = false;  // under the pool's mutex: every part written, the file closed

    std::uint64_t end() const { return offset + size; }
};

std::optional<SevenZipBlockPool::Layout> SevenZipBlockPool::layoutOf(archive* handle, unsigned folder, int archiveFd,
                                                                     std::uint64_t archiveSize)
{
    la_int64_t packedOffset = 0;
    la_int64_t packedSize = 0;
    la_int64_t unpackedSize = 0;
    unsigned char property = 0;
    std::size_t first = 0;
    std::size_t count = 0;
    if (archive_read_7zip_lzma2_folder(handle, folder, &packedOffset, &packedSize, &unpackedSize, &property, &first,
                                       &count) != 0 ||
        packedOffset < 0 || packedSize <= 0 || unpackedSize <= 0 || count == 0)
        return std::nullopt;
    const std::optional<std::uint64_t> dictionary = lzma2Dictionary(property);
    if (!dictionary)
        return std::nullopt;
    Layout layout;
    layout.dictionary = *dictionary;
    layout.firstSubstream = first;
    layout.substreams.reserve(count);
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < count; ++i) {
        la_int64_t size = 0;
        int crcIsSet = 0;
        unsigned long crc = 0;
        if (archive_read_7zip_substream(handle, first + i, &size, &crcIsSet, &crc) != 0 || size < 0 ||
            static_cast<std::uint64_t>(size) > static_cast<std::uint64_t>(unpackedSize) - total)
            return std::nullopt;
        Substream substream;
        substream.offset = total;
        substream.size = static_cast<std::uint64_t>(size);
        if (crcIsSet)
            substream.crc = static_cast<std::uint32_t>(crc);
        layout.substreams.push_back(substream);
        total += substream.size;
    }
    // The files must fill the folder's output exactly, as the blocks must.
    if (total != static_cast<std::uint64_t>(unpackedSize))
        return std::nullopt;
    std::optional<std::vector<Lzma2Block>> blocks =
        findLzma2Blocks(archiveFd, archiveSize, static_cast<std::uint64_t>(packedOffset),
                        static_cast<std::uint64_t>(packedSize), static_cast<std::uint64_t>(unpackedSize));
    if (!blocks || blocks->size() < 2)
        return std::nullopt;
    layout.blocks = std::move(*blocks);
    return layout;
}

std::uint64_t SevenZipBlockPool::dictionaryFor(const Layout& layout, const Lzma2Block& block)
{
    // liblzma's least dictionary; a block refers to nothing before its own start.
    constexpr std::uint64_t least = 4096;
    return std::max(least, std::min(layout.dictionary, block.unpackedSize));
}

std::uint64_t SevenZipBlockPool::largestDictionary(const Layout& layout)
{
    std::uint64_t largest = 0;
    for (const Lzma2Block& block : layout.blocks)
        largest = std::max(largest, dictionaryFor(layout, block));
    return largest;
}

SevenZipBlockPool::SevenZipBlockPool(Layout layout, std::vector<common::UniqueFd> archiveFds)
    : layout_(std::move(layout)), archiveFds_(std::move(archiveFds))
{
    mostUntaken_ = entriesUntaken;
    try {
        for (std::size_t i = 0; i < archiveFds_.size(); ++i)
            threads_.emplace_back(&SevenZipBlockPool::work, this, i);
    } catch (const std::system_error&) {
        // The system has no room for another thread's stack: the run is out of memory.
        stopForLackOfMemory();
    }
}

SevenZipBlockPool::~SevenZipBlockPool()
{
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
    }
    decided_.notify_all();
    for (std::thread& thread : threads_)
        thread.join();
    // Files still handed over are removed as their data goes (WorkerData's destructor), here on
    // the reading thread.
    jobs_.clear();
    handedOver_.clear();
}

bool SevenZipBlockPool::holds(std::size_t substream) const
{
    return substream >= layout_.firstSubstream && substream - layout_.firstSubstream < layout_.substreams.size();
}

void SevenZipBlockPool::submit(std::size_t substream, std::unique_ptr<WorkerData> data)
{
    const std::size_t local = substream - layout_.firstSubstream;
    const Substream& bytes = layout_.substreams[local];
    auto job = std::make_unique<Job>();
    job->local = local;
    job->offset = bytes.offset;
    job->size = bytes.size;
    job->crc = bytes.crc;
    job->data = std::move(data);
    const std::vector<Lzma2Block>& blocks = layout_.blocks;
    job->firstBlock = static_cast<std::size_t>(
        std::partition_point(
            blocks.begin(), blocks.end(),
            [&](const Lzma2Block& block) { return block.unpackedOffset + block.unpackedSize <= job->offset; }) -
        blocks.begin());
    for (std::size_t b = job->firstBlock; b < blocks.size() && blocks[b].unpackedOffset < job->end(); ++b) {
        Job::Part part;
        part.expected = std::min(job->end(), blocks[b].unpackedOffset + blocks[b].unpackedSize) -
                        std::max(job->offset, blocks[b].unpackedOffset);
        part.crc = ::crc32(0, nullptr, 0);
        job->parts.push_back(part);
    }
    job->partsLeft = job->parts.size();
    std::unique_lock lock(mutex_);
    // The substreams before this one are not wanted: the workers that wait on them go on, whatever
    // this one waits for.
    if (decidedUpTo_ < local) {
        decidedUpTo_ = local;
        decided_.notify_all();
    }
    takeBackDone(lock);
    while (handedOver_.size() >= mostUntaken_) {
        waitForWorkers(lock);
        takeBackDone(lock);
    }
    Job& handed = *job;
    handedOver_.push_back(std::move(job));
    if (handed.parts.empty()) {
        // An empty file: nothing to decode.
        lock.unlock();
        finish(handed);
        lock.lock();
    } else {
        // Its bytes may come long after: the file holds no descriptor meanwhile.
        handed.data->releaseDescriptor();
        jobs_[local] = &handed;
    }
    decidedUpTo_ = local + 1;
    lock.unlock();
    decided_.notify_all();
}

bool SevenZipBlockPool::finishAll(ReadOutcome& outcome, std::string& message)
{
    std::unique_lock lock(mutex_);
    // Whatever the reader has not handed over is not wanted.
    decidedUpTo_ = layout_.substreams.size();
    decided_.notify_all();
    takeBackDone(lock);
    while (!handedOver_.empty()) {
        waitForWorkers(lock);
        takeBackDone(lock);
    }
    // A block that failed where no file was wanted ends the read all the same, once every worker
    // is done.
    if (failure_ && !readEnded_) {
        const auto idle = [&] {
            return busyWorkers_ == 0 && (nextBlock_ >= layout_.blocks.size() ||
                                         layout_.blocks[nextBlock_].unpackedOffset >= failure_->position);
        };
        while (!idle())
            waitForWorkers(lock);
        readEnded_ = true;
        endOutcome_ = failure_->code == LZMA_MEM_ERROR ? ReadOutcome::OutOfMemory : ReadOutcome::Fatal;
        endMessage_ = decoderFailure(failure_->code);
    }
    if (readEnded_) {
        outcome = endOutcome_;
        message = endMessage_;
    }
    return !readEnded_;
}

void SevenZipBlockPool::takeBackDone(std::unique_lock<std::mutex>& lock)
{
    while (!handedOver_.empty()) {
        Job& front = *handedOver_.front();
        // Once a block failed, what lies after where it failed is not kept; what lies there is
        // taken back when no worker touches any file any more (the workers finish the blocks
        // before it and take no other).
        const bool whole = front.done && (!failure_ || front.end() <= failure_->position);
        const bool endedByFailure =
            failure_ && front.end() > failure_->position && busyWorkers_ == 0 &&
            (nextBlock_ >= layout_.blocks.size() || layout_.blocks[nextBlock_].unpackedOffset >= failure_->position);
        if (!whole && !endedByFailure)
            return;
        std::unique_ptr<Job> job = std::move(handedOver_.front());
        handedOver_.pop_front();
        jobs_.erase(job->local);
        const Failure failure = endedByFailure ? *failure_ : Failure{0, 0};
        lock.unlock();
        if (!endedByFailure) {
            takeBack(*job);
        } else if (readEnded_) {
            if (!job->done)
                job->data->close(DataOutcome::Interrupted);
            job->data->settle(false);
        } else {
            // The file the decoder stopped in is reported as one that could not be decoded; the
            // read ends there.
            readEnded_ = true;
            endOutcome_ = failure.code == LZMA_MEM_ERROR ? ReadOutcome::OutOfMemory : ReadOutcome::Fatal;
            endMessage_ = decoderFailure(failure.code);
            const bool stoppedIn = job->offset <= failure.position && !job->done;
            if (!job->done)
                job->data->close(stoppedIn ? DataOutcome::Unreadable : DataOutcome::Interrupted);
            job->data->settle(stoppedIn);
        }
        job.reset();
        lock.lock();
    }
}

void SevenZipBlockPool::waitForWorkers(std::unique_lock<std::mutex>& lock)
{
    // The workers stop at their next bytes once a stop is requested; the run is ended from here.
    workersMoved_.wait_for(lock, stopCheckInterval);
    if (interruptionRequested()) {
        lock.unlock();
        stopForInterruption();
    }
}

void SevenZipBlockPool::takeBack(Job& job)
{
    job.data->settle(!readEnded_);
}

void SevenZipBlockPool::work(std::size_t index)
{
    const int archiveFd = archiveFds_[index].get();
    std::vector<unsigned char> input;
    std::vector<unsigned char> output;
    std::unique_lock lock(mutex_);
    for (;;) {
        // The blocks are taken in order; after a failure only those before it still matter.
        if (ending_ || nextBlock_ >= layout_.blocks.size() ||
            (failure_ && layout_.blocks[nextBlock_].unpackedOffset >= failure_->position))
            break;
        const std::size_t block = nextBlock_++;
        ++busyWorkers_;
        lock.unlock();
        if (input.empty()) {
            input.resize(inputSize);
            output.resize(outputSize);
        }
        decodeBlock(block, archiveFd, input, output);
        lock.lock();
        --busyWorkers_;
        workersMoved_.notify_all();
    }
    workersMoved_.notify_all();
    // A worker ends with the pool, not before: a run that stops at once (exit) then leaves no
    // thread behind that ended without being joined.
    decided_.wait(lock, [&] { return ending_; });
}

void SevenZipBlockPool::decodeBlock(std::size_t index, int archiveFd, std::vector<unsigned char>& input,
                                    std::vector<unsigned char>& output)
{
    const Lzma2Block& block = layout_.blocks[index];
    lzma_options_lzma options{};
    options.dict_size = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(dictionaryFor(layout_, block), std::numeric_limits<std::uint32_t>::max()));
    options.lc = LZMA_LC_DEFAULT;
    options.lp = LZMA_LP_DEFAULT;
    options.pb = LZMA_PB_DEFAULT;
    const lzma_filter filters[] = {{LZMA_FILTER_LZMA2, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    lzma_stream stream = LZMA_STREAM_INIT;
    lzma_ret result = lzma_raw_decoder(&stream, filters);
    if (result != LZMA_OK) {
        fail(block.unpackedOffset, result);
        return;
    }
    const std::uint64_t end = block.unpackedOffset + block.unpackedSize;
    std::uint64_t position = block.unpackedOffset;
    std::uint64_t read = 0;
    bool endMarkGiven = false;
    for (;;) {
        if (stream.avail_in == 0) {
            if (read < block.packedSize) {
                const std::size_t wanted =
                    static_cast<std::size_t>(std::min<std::uint64_t>(input.size(), block.packedSize - read));
                if (!common::readExactlyAt(archiveFd, block.packedOffset + read, input.data(), wanted)) {
                    fail(position, LZMA_DATA_ERROR);
                    break;
                }
                read += wanted;
                stream.next_in = input.data();
                stream.avail_in = wanted;
            } else if (!endMarkGiven) {
                // The block's chunks end where the next block's begin: the stream's end mark tells
                // the decoder that the block is whole.
                input[0] = 0x00;
                stream.next_in = input.data();
                stream.avail_in = 1;
                endMarkGiven = true;
            }
        }
        stream.next_out = output.data();
        stream.avail_out = output.size();
        result = lzma_code(&stream, LZMA_RUN);
        const std::size_t produced = output.size() - stream.avail_out;
        if (result != LZMA_OK && result != LZMA_STREAM_END) {
            fail(position, result);
            break;
        }
        if (produced > end - position) {
            fail(position, LZMA_DATA_ERROR);
            break;
        }
        if (produced > 0 && !deliver(index, position, output.data(), produced))
            break;
        position += produced;
        if (result == LZMA_STREAM_END) {
            if (position != end || stream.avail_in != 0 || !endMarkGiven)
                fail(position, LZMA_DATA_ERROR);
            break;
        }
        if (interruptionRequested())
            break;
    }
    lzma_end(&stream);
}

bool SevenZipBlockPool::deliver(std::size_t index, std::uint64_t position, const unsigned char* bytes,
                                std::size_t length)
{
    const std::vector<Substream>& substreams = layout_.substreams;
    auto local = static_cast<std::size_t>(
        std::partition_point(substreams.begin(), substreams.end(),
                             [&](const Substream& s) { return s.offset + s.size <= position; }) -
        substreams.begin());
    const std::uint64_t blockStart = layout_.blocks[index].unpackedOffset;
    while (length > 0) {
        if (local >= substreams.size())
            return false;  // the sizes were checked to add up: never
        const Substream& substream = substreams[local];
        const std::size_t piece =
            static_cast<std::size_t>(std::min<std::uint64_t>(length, substream.offset + substream.size - position));
        Job* job = nullptr;
        if (!jobOf(local, blockStart, job))
            return false;
        if (job) {
            bool whole = false;
            {
                std::lock_guard fileLock(job->mutex);
                if (!job->writeFailed && !job->data->writeAt(position - substream.offset, bytes, piece))
                    job->writeFailed = true;
                Job::Part& part = job->parts[index - job->firstBlock];
                part.crc = ::crc32_z(part.crc, bytes, piece);
                part.written += piece;
                whole = part.written == part.expected && --job->partsLeft == 0;
            }
            if (whole)
                finish(*job);
        }
        position += piece;
        bytes += piece;
        length -= piece;
        ++local;
    }
    return true;
}

bool SevenZipBlockPool::jobOf(std::size_t local, std::uint64_t blockStart, Job*& job)
{
    std::unique_lock lock(mutex_);
    for (;;) {
        if (ending_ || (failure_ && failure_->position < blockStart) || interruptionRequested())
            return false;
        if (local < decidedUpTo_) {
            const auto found = jobs_.find(local);
            job = found == jobs_.end() ? nullptr : found->second;
            return true;
        }
        decided_.wait_for(lock, stopCheckInterval);
    }
}

void SevenZipBlockPool::fail(std::uint64_t position, int code)
{
    {
        std::lock_guard lock(mutex_);
        if (!failure_ || position < failure_->position)
            failure_ = Failure{position, code};
    }
    decided_.notify_all();
    workersMoved_.notify_all();
}

void SevenZipBlockPool::finish(Job& job)
{
    uLong crc = ::crc32(0, nullptr, 0);
    for (const Job::Part& part : job.parts)
        crc = joinCrc(crc, part.crc, part.expected);
    DataOutcome outcome = DataOutcome::Complete;
    if (job.writeFailed)
        outcome = DataOutcome::Interrupted;
    else if (job.crc && *job.crc != static_cast<std::uint32_t>(crc))
        outcome = DataOutcome::ChecksumError;
    job.data->close(outcome);
    {
        std::lock_guard lock(mutex_);
        job.done = true;
    }
    workersMoved_.notify_all();
}

}  // namespace archiver

#pragma once
// A 7z of one folder of one LZMA2 coder, decoded block by block side by side. 7-Zip's encoder on
// several threads writes such a stream in blocks that each begin with a dictionary reset
// (lzma2_blocks.h): each worker decodes whole blocks with liblzma's raw LZMA2 decoder, reading the
// block's packed bytes from the archive at their own offsets, and writes what comes out straight
// into the files the block covers, each at its place in its file. A file that spans a block
// boundary is written by two workers, one after the other under the file's own lock, and its
// CRC-32 is put together from the parts. The reading thread walks the headers in archive order and
// decides everything about each entry there, as for 7z folders decoded side by side
// (seven_zip_decoding_pool.h); libarchive passes over the folder's data without decoding it.
//
// Memory and open files stay bounded: each worker holds one block's decoder (its dictionary no
// larger than the block) and a piece of its output; at most entriesUntaken files are handed over
// and not yet taken back. Those are made in staging as they are handed over, and their descriptors
// closed until their first bytes come (a worker opens the file again by its name): a block of
// thousands of small files does not keep the next block's worker waiting for its first file, and
// the descriptors open are those of the files being written. A worker that comes to a file the
// reading thread has not handed over yet waits for it; the worker of the earliest unfinished block
// never waits on one beyond what it is owed, so the files are always taken back in the end.
//
// A block that does not decode (damaged data) ends the read at the file it was in, as decoding
// the folder from its start ends it there; the files before it are kept, those after it removed.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "archiver/entry.h"
#include "archiver/lzma2_blocks.h"
#include "common/unique_fd.h"

struct archive;

namespace archiver {

class SevenZipBlockPool {
public:
    // One file of the folder: where its bytes lie in what the folder decodes to, and its CRC-32.
    struct Substream {
        std::uint64_t offset = 0;
        std::uint64_t size = 0;
        std::optional<std::uint32_t> crc;
    };
    // The folder as the workers decode it.
    struct Layout {
        std::vector<Lzma2Block> blocks;
        // The archive's number of the folder's first substream (libarchive counts them through
        // the whole archive), and the folder's substreams in order.
        std::size_t firstSubstream = 0;
        std::vector<Substream> substreams;
        std::uint64_t dictionary = 0;  // as the coder's property byte says
    };

    // The layout of the folder numbered folder of the archive handle has read the headers of (from
    // archiveFd, archiveSize bytes), when it is one LZMA2 coder whose stream holds more than one
    // block and whose sizes add up; nothing otherwise (the folder is decoded in one piece).
    static std::optional<Layout> layoutOf(archive* handle, unsigned folder, int archiveFd, std::uint64_t archiveSize);
    // The dictionary a worker's decoder takes for block: never more than the block decodes to.
    static std::uint64_t dictionaryFor(const Layout& layout, const Lzma2Block& block);
    // The most any block's decoder takes.
    static std::uint64_t largestDictionary(const Layout& layout);
    // Entries handed over and not yet taken back, at most: some hundred bytes each (names, the
    // job), a few MiB in all.
    static constexpr std::size_t entriesUntaken = 8192;

    // One worker for each descriptor of the archive (openArchiveAgain, file_system.h; at least
    // one), which it reads the blocks through.
    SevenZipBlockPool(Layout layout, std::vector<common::UniqueFd> archiveFds);
    // Ends the workers; entries not taken back by finishAll are removed.
    ~SevenZipBlockPool();
    SevenZipBlockPool(const SevenZipBlockPool&) = delete;
    SevenZipBlockPool& operator=(const SevenZipBlockPool&) = delete;

    // Whether substream (the archive's number, archive_read_7zip_entry_substream) is one of the
    // folder's.
    bool holds(std::size_t substream) const;
    // Hands over data for the file whose bytes are substream; every substream before it that was
    // not handed over is not wanted (its bytes are decoded and dropped). Substreams come in order.
    // Waits, taking back the entries that are done, while too many are in flight.
    void submit(std::size_t substream, std::unique_ptr<WorkerData> data);
    // A block could not be decoded, which ends the read (as it ends the read on one thread): the
    // reader hands over nothing more. Set as the entry is taken back.
    bool readEnded() const { return readEnded_; }
    // Waits for every entry handed over and takes them back. False when the read ended at one,
    // with outcome and message saying how and why; the entries after it are removed.
    bool finishAll(ReadOutcome& outcome, std::string& message);

private:
    struct Job;
    struct Failure {
        std::uint64_t position;  // where in the folder's output the decoder failed
        int code;                // liblzma's
    };

    void work(std::size_t worker);
    // Decodes block number index into the files it covers; false when it did not decode.
    void decodeBlock(std::size_t index, int archiveFd, std::vector<unsigned char>& input,
                     std::vector<unsigned char>& output);
    // Hands what the decoder gave for block index at position of the folder's output to the files
    // there; false when the worker is to stop (a block failed before, the pool ends).
    bool deliver(std::size_t index, std::uint64_t position, const unsigned char* bytes, std::size_t length);
    // The job of the local substream, or nullptr when it is not wanted; waits until the reading
    // thread has decided. false when the worker is to stop instead.
    bool jobOf(std::size_t local, std::uint64_t blockStart, Job*& job);
    void fail(std::uint64_t position, int code);
    // A job's parts are all written: its outcome, and its file closed.
    void finish(Job& job);

    void takeBackDone(std::unique_lock<std::mutex>& lock);
    void waitForWorkers(std::unique_lock<std::mutex>& lock);
    void takeBack(Job& job);

    Layout layout_;
    std::vector<common::UniqueFd> archiveFds_;
    std::size_t mostUntaken_;
    std::mutex mutex_;
    std::condition_variable decided_;              // the reading thread handed over or passed a substream
    std::condition_variable workersMoved_;         // a worker finished an entry or a block
    std::deque<std::unique_ptr<Job>> handedOver_;  // in archive order, until taken back
    std::unordered_map<std::size_t, Job*> jobs_;   // by local substream, until taken back
    std::size_t decidedUpTo_ = 0;                  // local substreams below it are decided
    std::size_t nextBlock_ = 0;
    std::size_t busyWorkers_ = 0;
    bool ending_ = false;
    std::optional<Failure> failure_;  // the earliest
    bool readEnded_ = false;          // the reading thread's own: an entry taken back ended the read
    std::string endMessage_;
    ReadOutcome endOutcome_ = ReadOutcome::Fatal;
    std::vector<std::thread> threads_;
};

}  // namespace archiver

#pragma once
// A 7z's folders decoded side by side. Each folder of a 7z (one file's data in a non-solid archive,
// a run of files in a solid one) is decoded from its own start, independently of the others: the
// reading thread walks the headers in archive order and decides everything about each entry there
// (names, -or numbers, -er, links), skipping every file's data without decoding it, and hands the
// data of each file to the worker that owns its folder (folder k to worker k mod the workers). Each
// worker reads the archive through a libarchive reader of its own on a descriptor of its own, goes
// straight to its folders' entries (scripts/patches/libarchive-7zip-with-folder-jumps.patch), and
// decodes, checks (libarchive checks each file's CRC-32) and writes them in archive order, so a solid
// folder is decoded once, front to back. The outcomes are taken back on the reading thread in
// archive order, so that messages, -or and a read that stops at a damaged folder come out as they
// do on one thread.
//
// Memory and open files stay bounded by the number of workers: each holds one libarchive reader
// (one folder's decoder), at most filesWaiting(workers) files handed over wait for their worker,
// each holding its descriptor, and at most entriesUntaken(workers) entries are handed over and not
// yet taken back.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "archiver/entry.h"
#include "common/unique_fd.h"

namespace archiver {

class SevenZipDecodingPool {
public:
    // How many workers decode folders folders, of which the largest asks for largestDictionary
    // bytes, with threads at hand: each worker holds a folder's decoder, and all of them together
    // hold no more than dictionariesTogether (an archive of large dictionaries gets fewer workers,
    // one at least, rather than many times the memory one thread needs).
    static unsigned workersFor(unsigned threads, unsigned folders, std::uint64_t largestDictionary);
    static constexpr std::uint64_t dictionariesTogether = std::uint64_t{1} << 30;
    // Files handed over that their workers have not taken yet, at most.
    static std::size_t filesWaiting(unsigned workers) { return 4 * std::size_t{workers}; }
    // Entries handed over and not yet taken back, at most.
    static std::size_t entriesUntaken(unsigned workers) { return 64 * std::size_t{workers}; }

    // One worker for each descriptor of the archive (openArchiveAgain, file_system.h; at least
    // one), which it reads through; archiveSize: the archive file's size. sink stays with the
    // caller and must outlive the pool.
    SevenZipDecodingPool(std::vector<common::UniqueFd> archiveFds, std::uint64_t archiveSize, EntrySink& sink);
    // Ends the workers; entries not taken back by finishAll are removed.
    ~SevenZipDecodingPool();
    SevenZipDecodingPool(const SevenZipDecodingPool&) = delete;
    SevenZipDecodingPool& operator=(const SevenZipDecodingPool&) = delete;

    // Hands over data, for the file that is the archive's entry number entryIndex (counting every
    // header libarchive gave, from 0), of folder folder; expectedSize: its size as the header says
    // it, -1 when not said. Entries come in archive order. Waits, taking back the entries that are
    // done, while too many are in flight.
    void submit(std::uint64_t entryIndex, unsigned folder, std::int64_t expectedSize, std::unique_ptr<WorkerData> data);
    // An entry's folder could not be decoded on, which ends the read there (as it ends the read on
    // one thread): the reader hands over nothing more. Set as the entry is taken back.
    bool readEnded() const { return readEnded_; }
    // Waits for every entry handed over and takes them back. False when the read ended at one,
    // with outcome and message saying how and why; the entries after it are removed.
    bool finishAll(ReadOutcome& outcome, std::string& message);

private:
    struct Job;
    class Worker;

    // Takes back the entries at the front that are done.
    void takeBackDone(std::unique_lock<std::mutex>& lock);
    // Waits a moment for a worker to take or finish an entry; a stop request ends the run here.
    void waitForWorkers(std::unique_lock<std::mutex>& lock);
    void takeBack(Job& job);
    void work(std::size_t worker);

    std::vector<common::UniqueFd> archiveFds_;
    std::uint64_t archiveSize_;
    EntrySink& sink_;
    std::size_t mostWaiting_;
    std::size_t mostUntaken_;
    std::mutex mutex_;
    std::condition_variable workWaiting_;
    std::condition_variable workersMoved_;         // a worker took an entry or finished one
    std::deque<std::unique_ptr<Job>> handedOver_;  // in archive order, until taken back
    std::vector<std::deque<Job*>> waiting_;        // each worker's: handed over, not taken yet
    std::size_t waitingCount_ = 0;
    bool ending_ = false;
    // The first entry in archive order whose worker found that it ends the read, if any.
    std::optional<std::uint64_t> firstEnding_;
    bool readEnded_ = false;  // the reading thread's own: an entry taken back ended the read
    ReadOutcome endOutcome_ = ReadOutcome::Fatal;
    std::string endMessage_;
    std::vector<std::thread> threads_;
};

}  // namespace archiver

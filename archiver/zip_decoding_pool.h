#pragma once
// A zip's entries decoded side by side. The central directory says where every entry's bytes are,
// so entries do not depend on one another: the reading thread walks the headers in archive order
// and decides everything about each entry there (names, -or numbers, -er, links), then hands the
// data of each file to one of a few worker threads, which reads the entry's bytes through a
// descriptor of its own (pread), decodes them (stored, Deflate, Deflate64, with deflate64.h),
// checks them against the central directory's CRC-32 and size, and writes and closes the staged
// file. The outcomes are taken back on the reading thread in archive order: the files' messages
// come in that order, and a read that ends at undecodable data keeps what came before it and no
// file after it, as on one thread. Folders and links of the entries the walk had passed by then
// are still made.
//
// Memory and open files stay bounded by the number of threads: a file handed over holds its
// descriptor until its worker has closed it, and at most filesWaiting(threads) wait for a worker;
// at most entriesUntaken(threads) entries are handed over and not yet taken back (a few hundred
// bytes each once closed: room for the other workers to go on while one decodes a large file at
// the front), and each worker holds under 1 MiB.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "archiver/entry.h"
#include "archiver/zip_central_directory.h"
#include "common/unique_fd.h"

namespace archiver {

class ZipDecodingPool {
public:
    // Whether the pool decodes every entry of directory: none encrypted, every one stored (with equal
    // sizes), Deflate or Deflate64, each with its local header found. Anything else is read on one
    // thread, through libarchive.
    static bool decodesAll(const std::vector<ZipDirectoryEntry>& directory);
    // Small entries handed over before an idle worker is woken for them: waking one for each costs
    // the reading thread more than the entry itself (a tree of small files is read by a thread that
    // does little else). A large entry wakes one at once, and so does the reading thread before it
    // waits itself.
    static constexpr std::size_t entriesPerWake = 8;
    // A large entry, in compressed bytes.
    static constexpr std::uint64_t largeEntry = 64 * 1024;
    // Files handed over that no worker has taken yet, at most: a batch to wake a worker for, and as
    // much again for each further worker.
    static std::size_t filesWaiting(unsigned threads) { return entriesPerWake * std::size_t{threads + 1}; }
    // Entries handed over and not yet taken back, at most.
    static std::size_t entriesUntaken(unsigned threads) { return 64 * std::size_t{threads}; }

    // One worker for each descriptor of the archive (openArchiveAgain, file_system.h; at least
    // one), which it reads through; sink stays with the caller and must outlive the pool.
    ZipDecodingPool(std::vector<common::UniqueFd> archiveFds, EntrySink& sink);
    // Ends the workers; entries not taken back by finishAll are removed.
    ~ZipDecodingPool();
    ZipDecodingPool(const ZipDecodingPool&) = delete;
    ZipDecodingPool& operator=(const ZipDecodingPool&) = delete;

    // Hands over record's data, for data (the next entry in archive order). Waits, taking back the
    // entries that are done, while too many are in flight.
    void submit(const ZipDirectoryEntry& record, std::unique_ptr<WorkerData> data);
    // An entry's data could not be decoded at all, which ends the read there (as libarchive's read
    // ends at damaged Deflate data): the reader hands over nothing more. Set as the entry is taken
    // back.
    bool readEnded() const { return readEnded_; }
    // Waits for every entry handed over and takes them back. False when the read ended at one,
    // with message saying which and why; the entries after it are removed.
    bool finishAll(std::string& message);

private:
    struct Job;
    class Worker;

    // Takes back the entries at the front that are done.
    void takeBackDone(std::unique_lock<std::mutex>& lock);
    // Waits a moment for a worker to take or finish an entry; a stop request ends the run here.
    void waitForWorkers(std::unique_lock<std::mutex>& lock);
    void takeBack(Job& job);
    void work(int archiveFd);

    std::vector<common::UniqueFd> archiveFds_;
    EntrySink& sink_;
    std::size_t mostWaiting_;
    std::size_t mostUntaken_;
    std::mutex mutex_;
    std::condition_variable workWaiting_;
    std::condition_variable workersMoved_;         // a worker took an entry or finished one
    std::deque<std::unique_ptr<Job>> handedOver_;  // in archive order, until taken back
    std::deque<Job*> waiting_;                     // handed over, no worker has taken it yet
    unsigned idleWorkers_ = 0;                     // waiting on workWaiting_
    bool ending_ = false;
    bool anyEndsRead_ = false;  // a worker found data that ends the read: what is waiting is skipped
    bool readEnded_ = false;    // the reading thread's own: an entry taken back ended the read
    std::string endMessage_;
    std::vector<std::thread> threads_;
};

}  // namespace archiver

#pragma once
// Writing files' data, and finishing and closing files, on a thread of its own, so that decoding
// the next bytes and writing the last ones overlap (on two cores, a decoder and the kernel's copy
// into the page cache each get one). The reading thread hands over full buffers and goes on
// decoding; a file that is complete is handed over with the rest of its data, and the thread sets
// its mode and time and closes it while the reader creates the next one. That is where a tree of
// many small files spends its time: in the file system's work for each file, not in its bytes.
//
// The reading thread waits only when bytesInFlight bytes or filesInFlight files are still to be
// done, and when it asks for a file's outcome.

#include <sys/types.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/unique_fd.h"

namespace archiver {

class BackgroundWrites {
public:
    // Bytes gathered before a buffer is handed over.
    static constexpr std::size_t bufferSize = 1 << 20;
    // Bytes handed over and not yet written, at most: with the buffer being written and the one
    // being filled, the memory this costs (6 MiB).
    static constexpr std::size_t bytesInFlight = 4 * bufferSize;
    // Files handed over to be closed and not yet closed, at most: each holds a descriptor.
    static constexpr std::size_t filesInFlight = 16;
    // Small files handed over before an idle thread is woken for them: waking it for each costs
    // more than writing and closing a small file (the thread would sleep and wake per file). A
    // full buffer wakes it at once, and so does the reading thread before it waits itself.
    static constexpr std::size_t filesPerWake = 8;

    // What is done to a complete file after its last byte, before it is closed.
    struct Closing {
        std::optional<mode_t> mode;  // set again where the umask kept the file from getting it
        bool readOnly = false;       // the read-only attribute, where the system has one
        std::optional<timespec> modificationTime;
        // The archive's origin mark (origin_mark.h), given before the file becomes read-only; owned
        // by the writer, which outlives every job.
        const std::string* originMark = nullptr;
    };
    // Bytes of another open file (the archive) that go into the file after the bytes handed over
    // with them: the thread copies them, through the kernel where the system can. The reading
    // thread then hands over no bytes at all for data stored as it is.
    struct CopyRange {
        int fromFd = -1;  // stays open until the file is closed or flushed
        std::uint64_t offset = 0;
        std::uint64_t length = 0;
    };
    // A file the thread has closed: the ticket it was handed over with, and the first error (errno)
    // of its writing, finishing or closing, or 0.
    struct Closed {
        std::uint64_t ticket;
        int error;
    };

    // Sets what closing says on fd and closes it; the first error (errno), or 0. A late write error
    // (quota, network file system) shows at close. For files written elsewhere too.
    static int finishAndClose(common::UniqueFd& fd, const Closing& closing);

    BackgroundWrites() = default;
    // Waits for everything handed over, then ends the thread.
    ~BackgroundWrites();
    BackgroundWrites(const BackgroundWrites&) = delete;
    BackgroundWrites& operator=(const BackgroundWrites&) = delete;

    // The files closed since the last call, in the order they were handed over.
    std::vector<Closed> takeClosed();
    // Waits until everything handed over is written and every file handed over is closed.
    void waitForAll();

    // The data of one file, written in order to fd (which stays the caller's and must stay open
    // until flush() has returned, unless closeLater() takes it).
    class File {
    public:
        // expectedSize: the size the archive declares, -1 when it does not.
        File(BackgroundWrites& writes, int fd, std::int64_t expectedSize = -1);
        ~File();
        File(const File&) = delete;
        File& operator=(const File&) = delete;

        // Appends bytes; false once a write of this file has failed (error() says why).
        bool append(const void* bytes, std::size_t length);
        // Copies length bytes of fromFd at offset after what was appended; nothing may be appended
        // after them. Errors come as write errors do; a stop request ends the copy (ECANCELED).
        void copyLater(int fromFd, std::uint64_t offset, std::uint64_t length);
        // Writes or waits for everything appended; the first error (errno), or 0.
        int flush();
        int error();
        // Hands the rest of the data and the file itself (fd, the descriptor given at construction)
        // to the thread, which writes the data, finishes the file as closing says and closes it;
        // takeClosed() tells the outcome under ticket. Nothing more may be appended.
        void closeLater(common::UniqueFd fd, const Closing& closing, std::uint64_t ticket);

        struct State;  // shared with the thread's jobs

    private:
        void handOver();

        BackgroundWrites& writes_;
        int fd_;
        std::int64_t expectedSize_;
        std::vector<char> buffer_;
        CopyRange copy_;  // the range copyLater asked for, until it is handed over
        std::shared_ptr<State> state_;
        bool handedOver_ = false;  // some data went to the thread
        bool closedLater_ = false;
    };

private:
    struct Job {
        int fd;
        std::vector<char> bytes;
        CopyRange copy;  // after the bytes
        std::shared_ptr<File::State> state;
        // Set when the file is to be finished and closed after these bytes.
        common::UniqueFd closeAfter;
        Closing closing;
        std::uint64_t ticket = 0;
    };

    void submit(Job job);
    // On the thread: copies range to the end of toFd; the first error (errno), or 0.
    int copy(int toFd, const CopyRange& range);
    // Waits, with mutex_ held through lock, until done() holds; wakes the thread first when it
    // sleeps with work handed over.
    template <class Done>
    void waitUntil(std::unique_lock<std::mutex>& lock, Done done);
    std::vector<char> takeBuffer(std::int64_t expectedSize);
    void keepSpare(std::vector<char> buffer);  // with mutex_ held
    void run();

    std::mutex mutex_;
    std::condition_variable jobsHandedOver_;  // the thread waits on it
    std::condition_variable jobsDone_;        // the reading thread waits on it
    std::deque<Job> jobs_;
    std::size_t bytesQueued_ = 0;
    std::size_t filesQueued_ = 0;  // files handed over to be closed and not yet closed
    std::vector<std::vector<char>> spare_;
    std::vector<char> copyBuffer_;  // the thread's own, where the kernel cannot copy
    std::vector<Closed> closed_;
    bool busy_ = false;      // the thread is doing a job it has taken
    bool sleeping_ = false;  // the thread waits for jobs
    bool ending_ = false;
    std::thread thread_;  // started with the first job handed over
};

}  // namespace archiver

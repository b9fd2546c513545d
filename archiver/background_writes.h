#pragma once
// Writing files' data on a thread of its own, so that decoding the next bytes and writing the last
// ones overlap (on two cores, a decoder and the kernel's copy into the page cache each get one).
// The reading thread hands over full buffers and goes on decoding; it waits only when
// buffersInFlight buffers are still to be written, and when a file ends.
//
// A file whose data fits one buffer is written by the reading thread itself at its end: one
// write() and no hand-over, as without this class; one whose whole data comes in one piece is
// written from that piece, without a copy.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace archiver {

class BackgroundWrites {
public:
    // Bytes gathered before a buffer is handed over, and buffers handed over at most: together
    // the memory this costs (5 MiB).
    static constexpr std::size_t bufferSize = 1 << 20;
    static constexpr std::size_t buffersInFlight = 4;

    BackgroundWrites() = default;
    // Waits for every buffer handed over, then ends the thread.
    ~BackgroundWrites();
    BackgroundWrites(const BackgroundWrites&) = delete;
    BackgroundWrites& operator=(const BackgroundWrites&) = delete;

    // The data of one file, written in order to fd (which stays the caller's and must stay open
    // until flush() has returned).
    class File {
    public:
        // expectedSize: the size the archive declares, -1 when it does not.
        File(BackgroundWrites& writes, int fd, std::int64_t expectedSize = -1);
        ~File();
        File(const File&) = delete;
        File& operator=(const File&) = delete;

        // Appends bytes; false once a write of this file has failed (error() says why).
        bool append(const void* bytes, std::size_t length);
        // Writes or waits for everything appended; the first error (errno), or 0.
        int flush();
        int error();

        struct State;  // shared with the thread's jobs

    private:
        void handOver();

        BackgroundWrites& writes_;
        int fd_;
        std::int64_t expectedSize_;
        std::uint64_t appended_ = 0;
        std::unique_ptr<char[]> buffer_;
        std::size_t used_ = 0;
        std::shared_ptr<State> state_;
        bool handedOver_ = false;  // some data went to the thread
    };

private:
    struct Job {
        int fd;
        std::unique_ptr<char[]> bytes;
        std::size_t length;
        std::shared_ptr<File::State> state;
    };

    void submit(Job job);
    std::unique_ptr<char[]> takeBuffer();
    void run();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Job> jobs_;
    std::vector<std::unique_ptr<char[]>> spare_;
    bool busy_ = false;  // the thread is writing a job it has taken
    bool ending_ = false;
    std::thread thread_;  // started with the first buffer handed over
};

}  // namespace archiver

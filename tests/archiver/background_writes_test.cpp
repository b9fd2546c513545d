// The writing thread: bytes reach each file in order, files handed over in turns stay apart, a
// failed write is reported to the file it belongs to, and files handed over to be closed are
// finished, closed and accounted for under their tickets.

#include <fcntl.h>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <random>

#include "archiver/background_writes.h"
#include "archiver_test_support.h"
#include "common/unique_fd.h"

namespace {

using archiver::BackgroundWrites;
using namespace archiver_test;

common::UniqueFd createFile(const fs::path& path)
{
    return common::UniqueFd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
}

// Pieces of sizes from 1 byte to a little more than two buffers, as decoders hand them out.
std::vector<std::string> piecesOf(const std::string& data, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::size_t> size(1, 2 * BackgroundWrites::bufferSize + 17);
    std::vector<std::string> pieces;
    for (std::size_t at = 0; at < data.size();) {
        const std::size_t length = std::min(size(random), data.size() - at);
        pieces.push_back(data.substr(at, length));
        at += length;
    }
    return pieces;
}

TEST(ArchiverBackgroundWrites, FilesWrittenInTurnsGetTheirOwnBytesInOrder)
{
    TemporaryFolder work;
    const std::vector<std::string> contents{randomBytes(7 * BackgroundWrites::bufferSize + 333, 1), "small",
                                            randomBytes(3 * BackgroundWrites::bufferSize, 2), ""};
    BackgroundWrites writes;
    std::vector<common::UniqueFd> fds;
    std::vector<std::unique_ptr<BackgroundWrites::File>> files;
    std::vector<std::vector<std::string>> pieces;
    for (std::size_t i = 0; i < contents.size(); ++i) {
        fds.push_back(createFile(work / std::to_string(i)));
        ASSERT_TRUE(fds.back());
        files.push_back(std::make_unique<BackgroundWrites::File>(writes, fds.back().get()));
        pieces.push_back(piecesOf(contents[i], static_cast<unsigned>(i)));
    }
    // One piece of each file in turn, as a reader of interleaved streams would.
    for (std::size_t round = 0;; ++round) {
        bool any = false;
        for (std::size_t i = 0; i < files.size(); ++i) {
            if (round < pieces[i].size()) {
                ASSERT_TRUE(files[i]->append(pieces[i][round].data(), pieces[i][round].size()));
                any = true;
            }
        }
        if (!any)
            break;
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(files[i]->flush(), 0);
        EXPECT_TRUE(readFile(work / std::to_string(i)) == contents[i]) << i;
    }
}

TEST(ArchiverBackgroundWrites, AFailedWriteIsTheFilesOwnError)
{
    TemporaryFolder work;
    writeFile(work / "read-only", "");
    const common::UniqueFd readOnly(::open((work / "read-only").c_str(), O_RDONLY | O_CLOEXEC));
    const common::UniqueFd good = createFile(work / "good");
    BackgroundWrites writes;
    BackgroundWrites::File failing(writes, readOnly.get());
    BackgroundWrites::File fine(writes, good.get());
    const std::string data = randomBytes(3 * BackgroundWrites::bufferSize, 3);
    bool refused = false;
    for (int i = 0; i < 8 && !refused; ++i)
        refused = !failing.append(data.data(), data.size());
    ASSERT_TRUE(fine.append(data.data(), data.size()));
    EXPECT_EQ(failing.flush(), EBADF);
    EXPECT_EQ(fine.flush(), 0);
    EXPECT_TRUE(readFile(work / "good") == data);

    // A small file is written at its flush, and fails there.
    BackgroundWrites::File small(writes, readOnly.get());
    EXPECT_TRUE(small.append("abc", 3));
    EXPECT_EQ(small.flush(), EBADF);
}

// Small files are handed to a sleeping thread a few at a time: however few are left when the
// reading thread waits for them, or when the writes end without waiting, they are written and closed.
TEST(ArchiverBackgroundWrites, FewSmallFilesLeftOverAreStillWrittenAndClosed)
{
    for (const std::size_t count :
         {std::size_t{1}, BackgroundWrites::filesPerWake - 1, BackgroundWrites::filesPerWake + 1}) {
        for (const bool waitForAll : {true, false}) {
            SCOPED_TRACE(std::to_string(count) + (waitForAll ? " files, waited for" : " files, writes ended"));
            TemporaryFolder work;
            {
                BackgroundWrites writes;
                for (std::size_t i = 0; i < count; ++i) {
                    common::UniqueFd fd = createFile(work / std::to_string(i));
                    ASSERT_TRUE(fd);
                    BackgroundWrites::File file(writes, fd.get(), 3);
                    ASSERT_TRUE(file.append("abc", 3));
                    BackgroundWrites::Closing closing;
                    closing.modificationTime = timespec{1'000'000'000, 0};
                    file.closeLater(std::move(fd), closing, i);
                }
                if (waitForAll) {
                    writes.waitForAll();
                    EXPECT_EQ(writes.takeClosed().size(), count);
                }
            }
            for (std::size_t i = 0; i < count; ++i) {
                const fs::path path = work / std::to_string(i);
                EXPECT_EQ(readFile(path), "abc") << i;
                struct stat status {};
                ASSERT_EQ(::stat(path.c_str(), &status), 0);
                EXPECT_EQ(status.st_mtim.tv_sec, 1'000'000'000) << i;
            }
        }
    }
}

TEST(ArchiverBackgroundWrites, FilesClosedLaterGetTheirDataModeAndTimeAndTellTheirOutcome)
{
    TemporaryFolder work;
    writeFile(work / "read-only", "");
    // More files than may wait to be closed at once, of sizes around the buffer's.
    const std::size_t sizes[] = {0,
                                 1,
                                 4096,
                                 BackgroundWrites::bufferSize - 1,
                                 BackgroundWrites::bufferSize,
                                 2 * BackgroundWrites::bufferSize + 5};
    const std::size_t fileCount = 3 * BackgroundWrites::filesInFlight;
    const std::uint64_t failingTicket = 1000;
    std::vector<std::string> contents;
    BackgroundWrites writes;
    for (std::size_t i = 0; i < fileCount; ++i) {
        contents.push_back(randomBytes(sizes[i % std::size(sizes)], static_cast<unsigned>(i)));
        common::UniqueFd fd = createFile(work / std::to_string(i));
        ASSERT_TRUE(fd);
        BackgroundWrites::File file(writes, fd.get(), static_cast<std::int64_t>(contents[i].size()));
        for (const std::string& piece : piecesOf(contents[i], static_cast<unsigned>(i)))
            ASSERT_TRUE(file.append(piece.data(), piece.size()));
        BackgroundWrites::Closing closing;
        closing.mode = 0640;
        closing.modificationTime = timespec{1'000'000'000 + static_cast<time_t>(i), 0};
        file.closeLater(std::move(fd), closing, i);
        EXPECT_FALSE(file.append("x", 1)) << "nothing goes after the file is handed over to be closed";
        if (i == fileCount / 2) {  // one that cannot be written, among the others
            common::UniqueFd readOnly(::open((work / "read-only").c_str(), O_RDONLY | O_CLOEXEC));
            BackgroundWrites::File failing(writes, readOnly.get());
            ASSERT_TRUE(failing.append("abc", 3));
            failing.closeLater(std::move(readOnly), closing, failingTicket);
        }
    }
    writes.waitForAll();

    std::vector<std::uint64_t> tickets;
    for (const BackgroundWrites::Closed& closed : writes.takeClosed()) {
        tickets.push_back(closed.ticket);
        EXPECT_EQ(closed.error, closed.ticket == failingTicket ? EBADF : 0) << closed.ticket;
    }
    std::vector<std::uint64_t> expected;
    for (std::uint64_t i = 0; i < fileCount; ++i) {
        expected.push_back(i);
        if (i == fileCount / 2)
            expected.push_back(failingTicket);
    }
    EXPECT_EQ(tickets, expected);
    EXPECT_TRUE(writes.takeClosed().empty());
    for (std::size_t i = 0; i < fileCount; ++i) {
        const fs::path path = work / std::to_string(i);
        EXPECT_TRUE(readFile(path) == contents[i]) << i;
        struct stat status {};
        ASSERT_EQ(::stat(path.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0640u) << i;
        EXPECT_EQ(status.st_mtim.tv_sec, 1'000'000'000 + static_cast<time_t>(i)) << i;
    }
}

// Data stored as it is goes over as a range of the archive file: the thread copies it after the
// bytes appended before it, whether the file is closed later or flushed, and a range the archive
// does not hold fails the file as a write that cannot be done.
TEST(ArchiverBackgroundWrites, RangesOfAnotherFileAreCopiedAfterTheBytesAppended)
{
    TemporaryFolder work;
    const std::string archive = randomBytes(3 * BackgroundWrites::bufferSize + 77, 9);
    writeFile(work / "archive", archive);
    const common::UniqueFd source(::open((work / "archive").c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(source);
    struct Case {
        const char* name;
        std::string before;  // appended first
        std::uint64_t offset;
        std::uint64_t length;
        bool closedLater;
        int error;
    };
    const Case cases[] = {
        {"a small file", "", 5000, 4096, true, 0},
        {"after bytes appended", "head", 100, 2 * BackgroundWrites::bufferSize + 3, true, 0},
        {"after a full buffer appended", randomBytes(BackgroundWrites::bufferSize + 1, 3), 0, archive.size(), true, 0},
        {"flushed instead of closed", "x", 7, BackgroundWrites::bufferSize, false, 0},
        {"beyond the archive's end", "", archive.size() - 10, 20, true, EIO},
        {"beyond the end, flushed", "", archive.size() + 1, 1, false, EIO},
    };
    BackgroundWrites writes;
    std::uint64_t ticket = 0;
    for (const Case& copy : cases) {
        SCOPED_TRACE(copy.name);
        const fs::path path = work / std::to_string(ticket);
        common::UniqueFd fd = createFile(path);
        ASSERT_TRUE(fd);
        BackgroundWrites::File file(writes, fd.get());
        ASSERT_TRUE(file.append(copy.before.data(), copy.before.size()));
        file.copyLater(source.get(), copy.offset, copy.length);
        EXPECT_FALSE(file.append("x", 1)) << "nothing goes after the range";
        if (copy.closedLater) {
            file.closeLater(std::move(fd), {}, ticket);
            writes.waitForAll();
            const std::vector<BackgroundWrites::Closed> closed = writes.takeClosed();
            ASSERT_EQ(closed.size(), 1u);
            EXPECT_EQ(closed[0].ticket, ticket);
            EXPECT_EQ(closed[0].error, copy.error);
        } else {
            EXPECT_EQ(file.flush(), copy.error);
        }
        if (copy.error == 0) {
            const std::string expected = copy.before + archive.substr(copy.offset, copy.length);
            EXPECT_TRUE(readFile(path) == expected) << readFile(path).size() << " bytes, not " << expected.size();
        }
        ++ticket;
    }
}

}  // namespace

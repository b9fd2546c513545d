#include "tests/support/posix/file_held_open.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

FileHeldOpenForWriting::FileHeldOpenForWriting(const std::string& path)
{
    // Close-on-exec, so that programs the test starts meanwhile do not keep the pipes open.
    int ready[2];
    int stay[2];
    if (::pipe2(ready, O_CLOEXEC) != 0)
        return;
    if (::pipe2(stay, O_CLOEXEC) != 0) {
        ::close(ready[0]);
        ::close(ready[1]);
        return;
    }
    holder_ = ::fork();
    if (holder_ == 0) {
        // Only async-signal-safe calls in the child. It waits until the test closes its end of stay,
        // is killed, or ends without either (then the end closes by itself); two minutes at the most.
        ::close(stay[1]);
        const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
        const char reply = fd >= 0 ? 'y' : 'n';
        (void)!::write(ready[1], &reply, 1);
        pollfd until{stay[0], POLLIN, 0};
        ::poll(&until, 1, 120000);
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(stay[0]);
    if (holder_ > 0) {
        keepOpen_ = stay[1];
        char reply = 0;
        if (::read(ready[0], &reply, 1) == 1)
            reply_ = reply;
    } else {
        ::close(stay[1]);
    }
    ::close(ready[0]);
}

FileHeldOpenForWriting::~FileHeldOpenForWriting()
{
    release();
}

void FileHeldOpenForWriting::release()
{
    if (keepOpen_ >= 0) {
        ::close(keepOpen_);
        keepOpen_ = -1;
    }
    if (holder_ > 0) {
        ::kill(holder_, SIGKILL);
        ::waitpid(holder_, nullptr, 0);
        holder_ = -1;
    }
}

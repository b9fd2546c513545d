// Stop requests on POSIX: SIGTERM, SIGINT and SIGHUP, blocked in every thread and taken by one
// that waits for them.

#include <pthread.h>
#include <signal.h>

#include <thread>

#include "archiver/interruption.h"

namespace archiver {

void startWatchingForStopRequests()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::thread([signals] {
        int received = 0;
        sigwait(&signals, &received);
        stopRequested();
    }).detach();
}

}  // namespace archiver

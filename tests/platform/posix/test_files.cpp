/*
 * Gives the POSIX tests the current umask and a bounded wait on a forked child. currentUmask
 * parses the octal Umask line of /proc/self/status, falling back to 022, and waitForChildProcess
 * polls waitpid until the child ends or a deadline passes.
 */
#include "tests/platform/posix/test_files.h"

#include <fstream>
#include <string>

#include <thread>

#include <signal.h>
#include <sys/wait.h>

unsigned currentUmask()
{
    // Read where the kernel shows it; changing and restoring the umask would race with other threads.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Umask:", 0) == 0)
            return static_cast<unsigned>(std::stoul(line.substr(6), nullptr, 8));
    return 022;
}

bool waitForChildProcess(pid_t child, int& waitStatus, std::chrono::seconds patience)
{
    const auto deadline = std::chrono::steady_clock::now() + patience;
    // With WNOHANG, waitpid returns 0 while the child still runs, so the loop can check the
    // deadline every 10 ms.
    while (::waitpid(child, &waitStatus, WNOHANG) == 0) {
        // Past the deadline the child is killed and then reaped with a blocking wait, so
        // waitStatus is still filled and no zombie is left.
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &waitStatus, 0);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

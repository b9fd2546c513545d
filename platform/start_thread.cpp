// Starting worker threads, the same on every system.

#include <thread>

#include "platform/process_operations.h"

// A detached std::thread: nobody joins a pass's worker, it ends with its pass.
bool startThread(std::function<void()> routine)
{
    if (!routine)
        return false;
    try {
        std::thread(std::move(routine)).detach();
        return true;
    } catch (...) {  // std::system_error when no thread can be made; bad_alloc
        return false;
    }
}

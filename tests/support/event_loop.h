#pragma once
// Running the UI thread's event loop in a test, always with a time limit. Needs Qt Core, which
// only the window tests link.

#include <QCoreApplication>
#include <QEventLoop>
#include <chrono>
#include <functional>

// Processes events until done() holds; false when it still does not after timeout.
inline bool processEventsUntil(const std::function<bool()>& done,
                               std::chrono::milliseconds timeout = std::chrono::seconds(10))
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

#pragma once
// How a worker thread gets something done on the UI thread, and waits for it without ever hanging
// once the window is going. Both window programs use it; each gives it its toolkit's way of waking
// the UI thread (wake): Qt a queued call to the application object, Win32 a posted message.
//
// A worker's call is queued here and the UI thread is woken; the UI thread runs the queue when the
// wake arrives (runPending) and the worker waits on a condition variable until its call has run.
// Queued, not a blocking call into the toolkit (Qt's BlockingQueuedConnection, Win32's SendMessage):
// those wait on a UI thread that may itself be waiting (bounded) for the running pass while the
// window closes. Here closing releases every waiting worker at once, whatever the UI thread does.
//
// Lifetime: the window owns a shared_ptr and hands out copies; a worker keeps its own, so this
// object outlives the window. beginClosing(): from then on a worker's call returns false at once
// and one that waits is released; a queued call that has not started never runs. The UI thread
// still runs its own calls until detach(), after which every call returns false.

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class UiThreadHandOff final : public std::enable_shared_from_this<UiThreadHandOff> {
public:
    // Makes the UI thread call runPending() soon; false when it cannot (the window is gone).
    // Called with no lock held, from any thread.
    using Wake = std::function<bool()>;

    // Made on the UI thread: the calling thread is the UI thread.
    explicit UiThreadHandOff(Wake wake);

    // Runs action on the UI thread: at once on it, else queued and waited for. False when it did
    // not run (closing or detached).
    bool run(const std::function<void()>& action);
    // Queues action for the UI thread and returns at once, from any thread; it never runs once
    // closing has begun. False when it cannot be queued.
    bool post(std::function<void()> action);

    // On the UI thread, when the wake arrives: runs the queued calls.
    void runPending();
    void beginClosing();
    void detach();

    // How many worker calls are waiting right now.
    int waitingCallCount() const;

private:
    enum class CallState { pending, running, done, abandoned };
    struct Call {
        std::function<void()> action;
        CallState state = CallState::pending;
    };

    mutable std::mutex mutex_;
    std::condition_variable callFinished_;
    std::deque<std::shared_ptr<Call>> queue_;
    Wake wake_;
    bool closing_ = false;
    bool detached_ = false;
    int waitingCalls_ = 0;
    const std::thread::id uiThread_;
};

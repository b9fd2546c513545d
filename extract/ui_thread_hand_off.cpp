#include "extract/ui_thread_hand_off.h"

UiThreadHandOff::UiThreadHandOff(Wake wake) : wake_(std::move(wake)), uiThread_(std::this_thread::get_id()) {}

bool UiThreadHandOff::run(const std::function<void()>& action)
{
    std::unique_lock lock(mutex_);
    if (detached_)
        return false;
    if (std::this_thread::get_id() == uiThread_) {
        // Only the UI thread detaches, so the window stays while the action runs. The lock is
        // dropped first: an action may reach this object again.
        lock.unlock();
        action();
        return true;
    }
    if (closing_)
        return false;

    // The call holds a copy of the action's reference to the worker's stack; the worker waits until
    // the call is done or abandoned, so the reference never outlives what it names.
    auto call = std::make_shared<Call>();
    call->action = action;
    queue_.push_back(call);
    lock.unlock();
    const bool woken = wake_();
    lock.lock();
    // Without a wake the call is given up, unless the UI thread took it up meanwhile (woken by an
    // earlier call's message): then the worker waits for its end all the same.
    ++waitingCalls_;
    callFinished_.wait(lock, [&] {
        return call->state == CallState::done || ((closing_ || !woken) && call->state == CallState::pending);
    });
    --waitingCalls_;
    if (call->state == CallState::done)
        return true;
    call->state = CallState::abandoned;
    return false;
}

bool UiThreadHandOff::post(std::function<void()> action)
{
    std::unique_lock lock(mutex_);
    if (closing_)
        return false;
    auto call = std::make_shared<Call>();
    call->action = std::move(action);
    queue_.push_back(std::move(call));
    lock.unlock();
    return wake_();
}

void UiThreadHandOff::runPending()
{
    std::unique_lock lock(mutex_);
    while (!queue_.empty()) {
        const std::shared_ptr<Call> call = queue_.front();
        queue_.pop_front();
        if (call->state != CallState::pending || closing_)
            continue;
        // Marked running, the worker waits for the end even if closing begins meanwhile.
        call->state = CallState::running;
        lock.unlock();
        call->action();
        lock.lock();
        call->state = CallState::done;
        call->action = nullptr;
        callFinished_.notify_all();
    }
}

void UiThreadHandOff::beginClosing()
{
    std::lock_guard lock(mutex_);
    closing_ = true;
    queue_.clear();
    callFinished_.notify_all();
}

void UiThreadHandOff::detach()
{
    std::lock_guard lock(mutex_);
    closing_ = true;
    detached_ = true;
    queue_.clear();
    callFinished_.notify_all();
}

int UiThreadHandOff::waitingCallCount() const
{
    std::lock_guard lock(mutex_);
    return waitingCalls_;
}

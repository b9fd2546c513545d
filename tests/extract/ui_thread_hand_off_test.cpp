// The hand-off from a worker to the UI thread: the worker goes on only once its call has run there,
// and it never hangs once the window is going. The UI thread here is the test's own thread, woken
// through a queue of its own as a window's is by its toolkit; the same tests run on Linux and,
// under Wine, on Windows.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include "extract/ui_thread_hand_off.h"

namespace {

using namespace std::chrono_literals;

// Every wait is bounded; a hand-off that hangs fails the test instead of hanging it.
constexpr auto patience = 10s;

// The test thread's wake-ups, as a toolkit's event queue holds them.
class WakeQueue {
public:
    bool wake()
    {
        std::lock_guard lock(mutex_);
        if (gone_)
            return false;
        ++pending_;
        woken_.notify_all();
        return true;
    }
    // The window is gone: nothing can wake its thread any more.
    void shutDown()
    {
        std::lock_guard lock(mutex_);
        gone_ = true;
    }
    // Takes the wake-ups that arrived, waiting up to limit for one.
    int take(std::chrono::milliseconds limit)
    {
        std::unique_lock lock(mutex_);
        woken_.wait_for(lock, limit, [this] { return pending_ > 0; });
        const int taken = pending_;
        pending_ = 0;
        return taken;
    }

private:
    std::mutex mutex_;
    std::condition_variable woken_;
    int pending_ = 0;
    bool gone_ = false;
};

class UiThreadHandOffTest : public testing::Test {
protected:
    std::shared_ptr<UiThreadHandOff> makeCalls(std::function<bool()> wake = {})
    {
        if (!wake)
            wake = [this] { return queue.wake(); };
        return std::make_shared<UiThreadHandOff>(std::move(wake));
    }

    // Runs the UI thread's wake-ups until done() holds; false when it still does not after patience.
    bool pumpUntil(UiThreadHandOff& calls, const std::function<bool()>& done)
    {
        const auto deadline = std::chrono::steady_clock::now() + patience;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            if (queue.take(10ms) > 0)
                calls.runPending();
        }
        return true;
    }

    // Delivers the wake-ups already queued.
    void deliverQueued(UiThreadHandOff& calls)
    {
        if (queue.take(0ms) > 0)
            calls.runPending();
    }

    static bool waitUntil(const std::function<bool()>& done)
    {
        const auto deadline = std::chrono::steady_clock::now() + patience;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }

    static bool ready(const std::future<bool>& result) { return result.wait_for(0ms) == std::future_status::ready; }

    WakeQueue queue;
};

TEST_F(UiThreadHandOffTest, AWorkersCallRunsOnTheUiThreadAndTheWorkerGoesOnAfterIt)
{
    auto calls = makeCalls();
    const std::thread::id ui = std::this_thread::get_id();
    std::thread::id ranOn;
    auto worker = std::async(std::launch::async, [&] {
        int value = 0;
        const bool ran = calls->run([&] {
            ranOn = std::this_thread::get_id();
            value = 42;
        });
        return ran && value == 42;
    });

    ASSERT_TRUE(pumpUntil(*calls, [&] { return ready(worker); }));
    EXPECT_TRUE(worker.get());
    EXPECT_EQ(ranOn, ui);
    EXPECT_EQ(calls->waitingCallCount(), 0);
}

TEST_F(UiThreadHandOffTest, OnTheUiThreadACallRunsAtOnce)
{
    bool woken = false;
    auto calls = makeCalls([&woken] { return woken = true; });
    int value = 0;
    EXPECT_TRUE(calls->run([&] { value = 7; }));
    EXPECT_EQ(value, 7);
    EXPECT_FALSE(woken);
}

TEST_F(UiThreadHandOffTest, ClosingReleasesAWaitingWorkerAndItsCallNeverRuns)
{
    auto calls = makeCalls();
    std::atomic<bool> ran{false};
    auto worker = std::async(std::launch::async, [&] { return calls->run([&] { ran = true; }); });
    ASSERT_TRUE(waitUntil([&] { return calls->waitingCallCount() == 1; }));

    calls->beginClosing();  // as the window does first when it closes, before it pumps again

    ASSERT_EQ(worker.wait_for(patience), std::future_status::ready);
    EXPECT_FALSE(worker.get());
    // The wake message is still in the queue; delivered now, it runs nothing.
    deliverQueued(*calls);
    EXPECT_FALSE(ran);
}

TEST_F(UiThreadHandOffTest, WhileClosingTheUiThreadStillRunsItsOwnCallsUntilDetached)
{
    auto calls = makeCalls();
    calls->beginClosing();
    int value = 0;
    EXPECT_TRUE(calls->run([&] { value = 1; }));  // the will-be-destroyed handler reads the box
    calls->detach();
    EXPECT_FALSE(calls->run([&] { value = 2; }));
    auto worker = std::async(std::launch::async, [&] { return calls->run([&] { value = 3; }); });
    ASSERT_EQ(worker.wait_for(patience), std::future_status::ready);
    EXPECT_FALSE(worker.get());
    EXPECT_EQ(value, 1);
}

// A wake that cannot reach a window that is gone: the worker must not wait for it.
TEST_F(UiThreadHandOffTest, WhenTheWindowIsGoneTheWorkerReturnsAtOnce)
{
    queue.shutDown();
    auto calls = makeCalls();
    std::atomic<bool> ran{false};
    auto worker = std::async(std::launch::async, [&] { return calls->run([&] { ran = true; }); });
    ASSERT_EQ(worker.wait_for(patience), std::future_status::ready);
    EXPECT_FALSE(worker.get());
    deliverQueued(*calls);
    calls->runPending();
    EXPECT_FALSE(ran);
}

TEST_F(UiThreadHandOffTest, PostedWorkRunsOnTheUiThreadLaterAndNeverOnceClosing)
{
    auto calls = makeCalls();
    std::atomic<int> runs{0};
    auto worker = std::async(std::launch::async, [&] { return calls->post([&] { ++runs; }); });
    ASSERT_EQ(worker.wait_for(patience), std::future_status::ready);
    EXPECT_TRUE(worker.get());
    EXPECT_EQ(runs, 0);
    ASSERT_TRUE(pumpUntil(*calls, [&] { return runs == 1; }));

    calls->beginClosing();
    EXPECT_FALSE(calls->post([&] { ++runs; }));
    calls->runPending();
    EXPECT_EQ(runs, 1);
}

}  // namespace

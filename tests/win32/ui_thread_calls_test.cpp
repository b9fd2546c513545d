// The hand-off from a worker to the UI thread: the worker goes on only once its call has run there,
// and it never hangs once the window is going. The UI thread here is the test's own thread with
// its message queue, woken as the window's is, by a posted message.

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>

#include "win32/ui_thread_calls.h"

namespace {

using namespace std::chrono_literals;

// Every wait is bounded; a hand-off that hangs fails the test instead of hanging it.
constexpr auto patience = 10s;
constexpr UINT wakeMessage = WM_APP + 7;

class UiThreadCallsTest : public testing::Test {
protected:
    UiThreadCallsTest()
    {
        MSG message{};
        ::PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);  // makes the thread's queue
    }

    std::shared_ptr<UiThreadCalls> makeCalls(std::function<bool()> wake = {})
    {
        const DWORD ui = ::GetCurrentThreadId();
        if (!wake)
            wake = [ui] { return ::PostThreadMessageW(ui, wakeMessage, 0, 0) != 0; };
        return std::make_shared<UiThreadCalls>(std::move(wake));
    }

    // Runs the UI thread's messages until done() holds; false when it still does not after patience.
    static bool pumpUntil(UiThreadCalls& calls, const std::function<bool()>& done)
    {
        const auto deadline = std::chrono::steady_clock::now() + patience;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
            MSG message{};
            while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
                if (message.message == wakeMessage)
                    calls.runPending();
        }
        return true;
    }

    // Delivers the messages already queued.
    static void deliverQueued(UiThreadCalls& calls)
    {
        MSG message{};
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            if (message.message == wakeMessage)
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
};

TEST_F(UiThreadCallsTest, AWorkersCallRunsOnTheUiThreadAndTheWorkerGoesOnAfterIt)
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

TEST_F(UiThreadCallsTest, OnTheUiThreadACallRunsAtOnce)
{
    bool woken = false;
    auto calls = makeCalls([&woken] { return woken = true; });
    int value = 0;
    EXPECT_TRUE(calls->run([&] { value = 7; }));
    EXPECT_EQ(value, 7);
    EXPECT_FALSE(woken);
}

TEST_F(UiThreadCallsTest, ClosingReleasesAWaitingWorkerAndItsCallNeverRuns)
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

TEST_F(UiThreadCallsTest, WhileClosingTheUiThreadStillRunsItsOwnCallsUntilDetached)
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

// A message posted to a window that is gone is refused: the worker must not wait for it.
TEST_F(UiThreadCallsTest, WhenTheWindowIsGoneTheWorkerReturnsAtOnce)
{
    // A handle no window has: what a destroyed window's handle is.
    const HWND gone = reinterpret_cast<HWND>(static_cast<INT_PTR>(0x7ff0));
    ASSERT_FALSE(::IsWindow(gone));
    auto calls = makeCalls([gone] { return ::PostMessageW(gone, wakeMessage, 0, 0) != 0; });
    std::atomic<bool> ran{false};
    auto worker = std::async(std::launch::async, [&] { return calls->run([&] { ran = true; }); });
    ASSERT_EQ(worker.wait_for(patience), std::future_status::ready);
    EXPECT_FALSE(worker.get());
    deliverQueued(*calls);
    calls->runPending();
    EXPECT_FALSE(ran);
}

TEST_F(UiThreadCallsTest, PostedWorkRunsOnTheUiThreadLaterAndNeverOnceClosing)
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

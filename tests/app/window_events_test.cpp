// The session's events reaching the window, from the UI thread and from worker threads, while the
// window lives, while it closes and after it is gone.

#include "tests/support/event_loop.h"
#include "fake_dialogs.h"
#include "app/main_window.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Kind = SessionStatus::Kind;

// A worker thread whose end the test can wait for with a time limit.
class Worker {
public:
    explicit Worker(std::function<void()> work)
    {
        std::packaged_task<void()> task(std::move(work));
        finished_ = task.get_future();
        thread_ = std::thread(std::move(task));
    }
    ~Worker()
    {
        // A worker that never came back is reported by the test; do not hang the run on it.
        if (isFinished())
            thread_.join();
        else
            thread_.detach();
    }
    bool isFinished() const { return finished_.wait_for(0s) == std::future_status::ready; }
    bool waitFinished(std::chrono::milliseconds timeout = 10s) const
    {
        return finished_.wait_for(timeout) == std::future_status::ready;
    }

private:
    std::future<void> finished_;
    std::thread thread_;
};

SessionStatus working(const std::string& name)
{
    return {Kind::working, name, std::nullopt, {}};
}

void expectWatching(const mainWindow& window, bool on)
{
    EXPECT_EQ(window.isAutoExtractOn(), on);
    EXPECT_EQ(window.时钟1->period(), on ? 1000 : 0);
    EXPECT_EQ(window.时钟1->isTicking(), on);
    EXPECT_EQ(window.按钮2->isEnabled(), !on);
    EXPECT_EQ(window.按钮1->isEnabled(), !on);
    EXPECT_EQ(window.编辑框1->isReadOnly(), on);
    EXPECT_TRUE(window.按钮3->isEnabled());
}

TEST(WindowEvents, OnTheUiThreadTheyActDirectly)
{
    FakeDialogs dialogs;
    mainWindow window(dialogs);
    auto events = window.events();
    events->statusChanged(working("a.rar"));
    EXPECT_EQ(window.标签1->text(), QStringLiteral("开始处理：a.rar"));
    events->watchingChanged(true, "/data/watched");
    expectWatching(window, true);
    events->watchingChanged(false, "/data/watched");
    expectWatching(window, false);
}

TEST(WindowEvents, FromAWorkerTheyReachTheControlsBeforeItGoesOn)
{
    FakeDialogs dialogs;
    mainWindow window(dialogs);
    auto events = window.events();

    bool tickingWhenWatchingReturned = false;
    Worker worker([&] {
        events->watchingChanged(true, "/data/watched");
        // The UI thread is busy in the event loop, not in this check: the period is already set.
        tickingWhenWatchingReturned = window.时钟1->period() == 1000;
        events->statusChanged({Kind::done, {}, std::nullopt, {}});
    });
    ASSERT_TRUE(processEventsUntil([&] { return worker.isFinished(); }));

    EXPECT_TRUE(tickingWhenWatchingReturned);
    expectWatching(window, true);
    EXPECT_EQ(window.标签1->text(), QStringLiteral("处理完毕！"));
}

TEST(WindowEvents, FromManyWorkersAtOnce)
{
    FakeDialogs dialogs;
    mainWindow window(dialogs);
    auto events = window.events();
    constexpr int workerCount = 4;
    constexpr int rounds = 50;
    std::vector<std::unique_ptr<Worker>> workers;
    for (int w = 0; w < workerCount; ++w)
        workers.push_back(std::make_unique<Worker>([&, w] {
            for (int i = 0; i < rounds; ++i) {
                events->statusChanged(working("worker " + std::to_string(w)));
                events->watchingChanged(i % 2 == 0, "/watched");
            }
        }));
    ASSERT_TRUE(processEventsUntil([&] {
        for (const auto& worker : workers)
            if (!worker->isFinished())
                return false;
        return true;
    }));
    expectWatching(window, false);  // every worker's last event was "off"
    EXPECT_TRUE(window.标签1->text().startsWith(QStringLiteral("开始处理：worker ")))
        << window.标签1->text().toStdString();
}

TEST(WindowEvents, AfterTheWindowIsGoneTheyReturnAtOnceFromAnyThread)
{
    FakeDialogs dialogs;
    auto window = std::make_unique<mainWindow>(dialogs);
    std::shared_ptr<SessionEvents> events = window->events();
    window.reset();

    events->statusChanged(working("x"));
    events->watchingChanged(true, "/x");
    Worker worker([&] {
        events->statusChanged(working("x"));
        events->watchingChanged(true, "/x");
        events->recordAppended({});
    });
    // No event loop runs here: an event that waited for the UI thread would never come back.
    ASSERT_TRUE(worker.waitFinished());
}

TEST(WindowEvents, DestroyingTheWindowReleasesAWaitingWorker)
{
    FakeDialogs dialogs;
    auto window = std::make_unique<mainWindow>(dialogs);
    std::shared_ptr<SessionEvents> events = window->events();
    std::shared_ptr<UiThreadHandOff> handOff = window->uiThread();

    Worker worker([&] { events->statusChanged(working("never shown")); });
    // The UI thread does not run its event loop, so the worker's event stays waiting.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (handOff->waitingCallCount() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    ASSERT_EQ(handOff->waitingCallCount(), 1);

    window.reset();
    ASSERT_TRUE(worker.waitFinished());
    // The dropped event must not run later against the dead window.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

TEST(WindowEvents, ClosingTurnsWorkersAwayWhileTheSessionCloses)
{
    FakeDialogs dialogs;
    mainWindow window(dialogs);
    auto events = window.events();

    bool workerReturned = false;
    int closes = 0;
    window.setControls({.close = [&] {
        ++closes;
        // The UI thread is inside the session's close and serves no events.
        Worker worker([&] { events->statusChanged(working("late")); });
        workerReturned = worker.waitFinished();
    }});
    window.show();
    window.close();
    EXPECT_TRUE(workerReturned);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(window.标签1->text(), QStringLiteral("自动解压已关闭"));
}

}  // namespace

// The four property accesses from the UI thread and from worker threads, while the window lives,
// while it closes and after it is gone.

#include "tests/support/event_loop.h"
#include "fake_dialogs.h"
#include "app/main_window.h"
#include "app/window_bridge.h"

#include <QLabel>
#include <QLineEdit>
#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <thread>

namespace {

using namespace std::chrono_literals;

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

TEST(WindowAccessTest, AccessOnTheUiThreadActsDirectly)
{
    FakeDialogs dialogs;
    mainWindow window(dialogs);
    auto access = window.access();
    access->writeFolderText("/data/下载 folder");
    EXPECT_EQ(window.编辑框1->text(), QStringLiteral("/data/下载 folder"));
    EXPECT_EQ(access->readFolderText(), "/data/下载 folder");
    access->writeLabelText("开始处理：a.rar");
    EXPECT_EQ(window.标签1->text(), QStringLiteral("开始处理：a.rar"));
    access->writeCheckPeriod(1000);
    EXPECT_EQ(window.时钟1->period(), 1000);
    EXPECT_TRUE(window.时钟1->isTicking());
}

TEST(WindowAccessTest, AccessFromAWorkerReachesTheControls)
{
    FakeDialogs dialogs;
    mainWindow window(dialogs);
    window.编辑框1->setText(QStringLiteral("/typed/by hand "));
    auto access = window.access();

    std::string readBefore;
    std::string readAfter;
    bool tickingWhenPeriodReturned = false;
    Worker worker([&] {
        readBefore = access->readFolderText();
        access->writeCheckPeriod(1000);
        // The UI thread is busy in the event loop, not in this check: the period is already set.
        tickingWhenPeriodReturned = window.时钟1->period() == 1000;
        access->writeLabelText("处理完毕！");
        access->writeFolderText("/other");
        readAfter = access->readFolderText();
    });
    ASSERT_TRUE(processEventsUntil([&] { return worker.isFinished(); }));

    EXPECT_EQ(readBefore, "/typed/by hand ");
    EXPECT_EQ(readAfter, "/other");
    EXPECT_TRUE(tickingWhenPeriodReturned);
    EXPECT_TRUE(window.时钟1->isTicking());
    EXPECT_EQ(window.标签1->text(), QStringLiteral("处理完毕！"));
    EXPECT_EQ(window.编辑框1->text(), QStringLiteral("/other"));
}

TEST(WindowAccessTest, AccessFromManyWorkersAtOnce)
{
    FakeDialogs dialogs;
    mainWindow window(dialogs);
    auto access = window.access();
    constexpr int workerCount = 4;
    constexpr int rounds = 50;
    std::atomic<int> wrongReads{0};
    std::vector<std::unique_ptr<Worker>> workers;
    for (int w = 0; w < workerCount; ++w)
        workers.push_back(std::make_unique<Worker>([&, w] {
            for (int i = 0; i < rounds; ++i) {
                access->writeLabelText("worker " + std::to_string(w));
                access->writeCheckPeriod(i % 2 == 0 ? 1000 : 0);
                if (access->readFolderText() != "/watched")
                    ++wrongReads;
            }
        }));
    window.编辑框1->setText(QStringLiteral("/watched"));
    ASSERT_TRUE(processEventsUntil([&] {
        for (const auto& worker : workers)
            if (!worker->isFinished())
                return false;
        return true;
    }));
    EXPECT_EQ(wrongReads.load(), 0);
    EXPECT_EQ(window.时钟1->period(), 0);  // every worker's last write was 0
    EXPECT_TRUE(window.标签1->text().startsWith(QStringLiteral("worker ")));
}

TEST(WindowAccessTest, GoneAccessReturnsAtOnceFromAnyThread)
{
    FakeDialogs dialogs;
    auto window = std::make_unique<mainWindow>(dialogs);
    window->编辑框1->setText(QStringLiteral("/watched"));
    std::shared_ptr<WindowAccess> access = window->access();
    window.reset();

    EXPECT_EQ(access->readFolderText(), "");
    access->writeFolderText("/x");
    access->writeLabelText("x");
    access->writeCheckPeriod(1000);

    std::string read = "unchanged";
    Worker worker([&] {
        read = access->readFolderText();
        access->writeFolderText("/x");
        access->writeLabelText("x");
        access->writeCheckPeriod(1000);
    });
    // No event loop runs here: a call that waited for the UI thread would never come back.
    ASSERT_TRUE(worker.waitFinished());
    EXPECT_EQ(read, "");
}

TEST(WindowAccessTest, DestroyedReleasesAWaitingWorker)
{
    FakeDialogs dialogs;
    auto window = std::make_unique<mainWindow>(dialogs);
    std::shared_ptr<WindowAccess> access = window->access();
    WindowBridge& bridge = window->bridge();

    std::string read = "unchanged";
    Worker worker([&] {
        access->writeLabelText("never shown");
        read = access->readFolderText();
    });
    // The UI thread does not run its event loop, so the worker's first call stays waiting.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (bridge.waitingCallCount() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    ASSERT_EQ(bridge.waitingCallCount(), 1);

    window.reset();
    ASSERT_TRUE(worker.waitFinished());
    EXPECT_EQ(read, "");
    // The dropped request must not run later against the dead window.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

TEST(WindowAccessTest, ClosingTurnsWorkersAwayWhileTheHandlerRuns)
{
    FakeDialogs dialogs;
    mainWindow window(dialogs);
    window.编辑框1->setText(QStringLiteral("/watched"));
    auto access = window.access();

    bool workerReturned = false;
    std::string workerRead = "unchanged";
    std::string handlerRead;
    window.setHandlers({.startAutoExtract = {}, .onCheckTick = {}, .removeToolFolder = [&] {
                            // The UI thread is inside the handler and serves no events.
                            Worker worker([&] {
                                workerRead = access->readFolderText();
                                access->writeLabelText("late");
                            });
                            workerReturned = worker.waitFinished();
                            handlerRead = access->readFolderText();
                        }});
    window.show();
    window.close();
    EXPECT_TRUE(workerReturned);
    EXPECT_EQ(workerRead, "");
    EXPECT_EQ(handlerRead, "/watched");
    EXPECT_EQ(window.标签1->text(), QStringLiteral("等待解压"));
}

}  // namespace

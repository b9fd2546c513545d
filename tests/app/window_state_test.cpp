// Whether automatic extraction is on, as the window shows it: from a start that arms the check
// until 按钮3, with the pauses of a running pass in between.

#include "tests/support/event_loop.h"
#include "fake_dialogs.h"
#include "app/main_window.h"

#include <QLineEdit>
#include <QPushButton>
#include <chrono>
#include <functional>
#include <future>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// A window whose start handler stands in for the extraction's start.
class Harness {
public:
    Harness()
    {
        window.setHandlers({.startAutoExtract =
                                [this] {
                                    ++starts;
                                    if (start)
                                        start();
                                },
                            .onCheckTick = {},
                            .removeToolFolder = {}});
        window.编辑框1->setText(QStringLiteral("/data/watched"));
    }

    // What a successful start does last: it arms the check on the UI thread.
    void arm() { access->writeCheckPeriod(1000); }
    // What a refused start does: a message, and the check stays as it was.
    void refuse() { dialogs.showMessage("请设定文件夹"); }

    // A pass writes the period from its worker thread, which waits until the UI thread has set it.
    // Returns whether the write came through in time.
    bool writeFromAWorker(int milliseconds)
    {
        auto written = std::async(std::launch::async, [this, milliseconds] { access->writeCheckPeriod(milliseconds); });
        return processEventsUntil([&] { return written.wait_for(0s) == std::future_status::ready; });
    }

    void expectOn(bool on) const
    {
        EXPECT_EQ(window.isAutoExtractOn(), on);
        EXPECT_EQ(window.按钮2->isEnabled(), !on);
        EXPECT_EQ(window.按钮1->isEnabled(), !on);
        EXPECT_EQ(window.编辑框1->isReadOnly(), on);
        EXPECT_TRUE(window.按钮3->isEnabled());
    }

    FakeDialogs dialogs;
    mainWindow window{dialogs, dialogs};
    std::shared_ptr<WindowAccess> access = window.access();
    std::function<void()> start;
    int starts = 0;
};

TEST(WindowState, OffUntilStarted)
{
    Harness h;
    h.expectOn(false);
    EXPECT_EQ(h.window.时钟1->period(), 0);
}

struct StartCase {
    const char* what;
    std::function<void(Harness&)> start;
    bool on;
    int period;
};

TEST(WindowState, OnlyAStartThatArmsTheCheckSwitchesOn)
{
    const StartCase cases[] = {
        {"arms", [](Harness& h) { h.arm(); }, true, 1000},
        {"refused", [](Harness& h) { h.refuse(); }, false, 0},
        {"no handler's work", [](Harness&) {}, false, 0},
        // The start's own arming happens on the UI thread; a worker's write is a pass's.
        {"a worker's write", [](Harness& h) { ASSERT_TRUE(h.writeFromAWorker(1000)); }, false, 1000},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.what);
        Harness h;
        h.start = [&] { c.start(h); };
        h.window.按钮2->click();
        EXPECT_EQ(h.starts, 1);
        h.expectOn(c.on);
        EXPECT_EQ(h.window.时钟1->period(), c.period);
    }
}

TEST(WindowState, WhileOnTheStartButtonAndTheBoxTakeNothing)
{
    Harness h;
    h.start = [&] { h.arm(); };
    h.window.按钮2->click();
    h.expectOn(true);
    h.window.按钮2->click();
    EXPECT_EQ(h.starts, 1);
    h.window.按钮1->click();
    EXPECT_TRUE(h.dialogs.folderTitles.empty());
}

TEST(WindowState, StopButtonSwitchesOffAndAnotherStartOnAgain)
{
    Harness h;
    h.start = [&] { h.arm(); };
    h.window.按钮2->click();
    h.expectOn(true);
    h.window.按钮3->click();
    h.expectOn(false);
    EXPECT_EQ(h.window.时钟1->period(), 0);
    EXPECT_FALSE(h.window.时钟1->isTicking());

    h.window.按钮2->click();
    EXPECT_EQ(h.starts, 2);
    h.expectOn(true);
    EXPECT_EQ(h.window.时钟1->period(), 1000);
}

TEST(WindowState, APassPausingAndResumingTheCheckStaysOn)
{
    Harness h;
    h.start = [&] { h.arm(); };
    h.window.按钮2->click();
    for (int period : {0, 1000, 0, 1000}) {
        SCOPED_TRACE(period);
        ASSERT_TRUE(h.writeFromAWorker(period));
        EXPECT_EQ(h.window.时钟1->period(), period);
        h.expectOn(true);
    }
    h.window.按钮3->click();
    h.expectOn(false);
}

TEST(WindowState, APassEndingAfterTheStopDoesNotResumeTheCheck)
{
    Harness h;
    h.start = [&] { h.arm(); };
    h.window.按钮2->click();
    ASSERT_TRUE(h.writeFromAWorker(0));  // the pass begins handling archives
    h.window.按钮3->click();
    ASSERT_TRUE(h.writeFromAWorker(1000));  // and ends after the stop
    h.expectOn(false);
    EXPECT_EQ(h.window.时钟1->period(), 0);
    EXPECT_FALSE(h.window.时钟1->isTicking());
}

TEST(WindowState, APassEndingDuringARefusedStartDoesNotSwitchOn)
{
    Harness h;
    h.start = [&] { h.arm(); };
    h.window.按钮2->click();
    ASSERT_TRUE(h.writeFromAWorker(0));
    h.window.按钮3->click();
    h.window.编辑框1->clear();
    // The refusal's message runs the event loop, and the old pass's resume arrives meanwhile.
    h.start = [&] {
        h.refuse();
        ASSERT_TRUE(h.writeFromAWorker(1000));
    };
    h.window.按钮2->click();
    h.expectOn(false);
    EXPECT_EQ(h.window.时钟1->period(), 0);
}

}  // namespace

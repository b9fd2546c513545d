// The window forwards the user's acts and its timer to the session and shows what the session
// decides: 按钮2 with the box's text, 按钮3, each tick; while the folder is watched the start button,
// the picker and the box take nothing. The decisions themselves are the session's, tested with it.

#include "tests/support/event_loop.h"
#include "fake_dialogs.h"
#include "app/main_window.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Stands in for the session: records what the window asks and answers a start as told.
class Harness {
public:
    Harness()
    {
        window.setControls({.start =
                                [this](const std::string& boxText) {
                                    starts.push_back(boxText);
                                    if (startSwitchesOn)
                                        window.watchingChanged(true, boxText);
                                },
                            .stop =
                                [this] {
                                    ++stops;
                                    window.watchingChanged(false, "");
                                },
                            .tick = [this] { ++ticks; }});
        window.编辑框1->setText(QStringLiteral("/data/watched "));
    }

    FakeDialogs dialogs;
    mainWindow window{dialogs, dialogs};
    bool startSwitchesOn = true;
    std::vector<std::string> starts;
    int stops = 0;
    int ticks = 0;
};

TEST(WindowState, TheStartButtonGivesTheBoxsTextAsTyped)
{
    Harness h;
    h.startSwitchesOn = false;
    h.window.按钮2->click();
    h.window.编辑框1->clear();
    h.window.按钮2->click();
    EXPECT_EQ(h.starts, (std::vector<std::string>{"/data/watched ", ""}));
    EXPECT_FALSE(h.window.isAutoExtractOn());
    EXPECT_EQ(h.window.时钟1->period(), 0);
}

TEST(WindowState, WhileWatchedTheStartButtonThePickerAndTheBoxTakeNothing)
{
    Harness h;
    h.window.按钮2->click();
    ASSERT_TRUE(h.window.isAutoExtractOn());
    h.window.按钮2->click();
    h.window.按钮1->click();
    EXPECT_EQ(h.starts.size(), 1u);
    EXPECT_TRUE(h.dialogs.folderTitles.empty());
    EXPECT_TRUE(h.window.编辑框1->isReadOnly());

    h.window.按钮3->click();
    EXPECT_EQ(h.stops, 1);
    EXPECT_FALSE(h.window.isAutoExtractOn());
    EXPECT_TRUE(h.window.按钮2->isEnabled());
    EXPECT_FALSE(h.window.编辑框1->isReadOnly());
}

TEST(WindowState, EnterInTheBoxStartsAsTheStartButtonDoes)
{
    Harness h;
    const auto pressEnter = [&h] {
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(h.window.编辑框1, &enter);
    };
    pressEnter();
    EXPECT_EQ(h.starts, std::vector<std::string>{"/data/watched "});
    ASSERT_TRUE(h.window.isAutoExtractOn());
    pressEnter();
    EXPECT_EQ(h.starts.size(), 1u) << "Enter started again while watching";
}

// While watched the box is read-only and looks it: not the white of a field that takes typing.
TEST(WindowState, TheWatchedFolderBoxLooksReadOnly)
{
    Harness h;
    const QColor editable = h.window.编辑框1->palette().color(QPalette::Base);
    h.window.按钮2->click();
    EXPECT_NE(h.window.编辑框1->palette().color(QPalette::Base), editable);
    EXPECT_EQ(h.window.编辑框1->palette().color(QPalette::Base), h.window.palette().color(QPalette::Window));
    h.window.按钮3->click();
    EXPECT_EQ(h.window.编辑框1->palette().color(QPalette::Base), editable);
}

TEST(WindowState, TheTimerTicksTheSessionOnlyWhileWatched)
{
    Harness h;
    h.window.按钮2->click();
    ASSERT_EQ(h.window.时钟1->period(), 1000);
    h.window.时钟1->setPeriod(5);  // sooner than a second, for the test
    ASSERT_TRUE(processEventsUntil([&] { return h.ticks >= 2; }));

    h.window.按钮3->click();
    EXPECT_EQ(h.window.时钟1->period(), 0);
    EXPECT_FALSE(h.window.时钟1->isTicking());
}

}  // namespace

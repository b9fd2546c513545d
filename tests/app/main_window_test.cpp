// The window's controls, layout and its own two handlers.

#include "tests/support/event_loop.h"
#include "tests/support/files.h"
#include "tests/support/temporary_folder.h"
#include "fake_dialogs.h"
#include "app/main_window.h"

#include <QAbstractButton>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

// One expected control, given by its object name, its geometry in window coordinates and its text.
struct ControlCase {
    const char* name;
    QRect place;
    const char* text;
};

class WindowTest : public ::testing::Test {
protected:
    FakeDialogs dialogs;
    // dialogs is declared first, so it is built before window and destroyed after it.
    mainWindow window{dialogs};
};

TEST_F(WindowTest, CaptionAndClientSize)
{
    EXPECT_EQ(window.windowTitle(), QStringLiteral("自动解压 by:Quorvel ID：Zenthi"));
    EXPECT_EQ(window.objectName(), QStringLiteral("mainWindow"));
    // With minimum and maximum equal to the size, the window is fixed at 376 by 128.
    EXPECT_EQ(window.size(), QSize(376, 128));
    EXPECT_EQ(window.minimumSize(), window.size());
    EXPECT_EQ(window.maximumSize(), window.size());
}

TEST_F(WindowTest, FlagsAllowMinimiseButNotMaximise)
{
    const Qt::WindowFlags flags = window.windowFlags();
    EXPECT_TRUE(window.isWindow());
    EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowSystemMenuHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowStaysOnTopHint));
}

TEST_F(WindowTest, ControlsHaveTheirNamesPlacesAndTexts)
{
    // The geometries tile the 376 by 128 client area. The buttons stack at y 8, 48 and 88, each 32
    // high with 8-pixel gaps, and end 8 pixels above the bottom edge.
    const ControlCase cases[] = {
        {"编辑框1", QRect(8, 8, 264, 32), ""},
        {"按钮1", QRect(280, 8, 88, 32), "指定目录"},
        {"按钮2", QRect(280, 48, 88, 32), "开启自动解压"},
        {"按钮3", QRect(280, 88, 88, 32), "关闭自动解压"},
        {"标签1", QRect(0, 56, 280, 56), "自动解压已关闭"},
    };
    for (const ControlCase& expected : cases) {
        SCOPED_TRACE(expected.name);
        // The object names are UTF-8 literals, hence fromUtf8. Asking for QWidget finds any of the
        // three kinds of control.
        auto* control = window.findChild<QWidget*>(QString::fromUtf8(expected.name));
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->parentWidget(), &window);
        EXPECT_EQ(control->geometry(), expected.place);
        // rect() is the client area at origin 0, so each control must lie wholly inside it.
        EXPECT_TRUE(window.rect().contains(control->geometry()));
        QString text;
        // The text is read through whichever of the three kinds the control is, and any other kind
        // fails.
        if (auto* edit = qobject_cast<QLineEdit*>(control))
            text = edit->text();
        else if (auto* button = qobject_cast<QAbstractButton*>(control))
            text = button->text();
        else if (auto* label = qobject_cast<QLabel*>(control))
            text = label->text();
        else
            ADD_FAILURE() << "unexpected kind of control";
        EXPECT_EQ(text, QString::fromUtf8(expected.text));
    }
    // The members are the named children themselves.
    EXPECT_EQ(window.编辑框1->objectName(), QStringLiteral("编辑框1"));
    EXPECT_EQ(window.按钮1->objectName(), QStringLiteral("按钮1"));
    EXPECT_EQ(window.按钮2->objectName(), QStringLiteral("按钮2"));
    EXPECT_EQ(window.按钮3->objectName(), QStringLiteral("按钮3"));
    EXPECT_EQ(window.标签1->objectName(), QStringLiteral("标签1"));
}

TEST_F(WindowTest, EditAndLabelBehaveAsLaidOut)
{
    EXPECT_FALSE(window.编辑框1->isReadOnly());
    EXPECT_TRUE(window.编辑框1->alignment().testFlag(Qt::AlignLeft));
    EXPECT_EQ(window.标签1->alignment(), Qt::AlignCenter);
    EXPECT_FALSE(window.标签1->wordWrap());
}

TEST_F(WindowTest, TimerAndZipComponentAreNamedInvisibleParts)
{
    // findChild by name must return the member pointer itself.
    EXPECT_EQ(window.findChild<CheckTimer*>(QStringLiteral("时钟1")), window.时钟1);
    EXPECT_EQ(window.findChild<ZipComponent*>(QStringLiteral("ZIP压缩1")), window.ZIP压缩1);
    EXPECT_EQ(window.时钟1->period(), 0);
    EXPECT_FALSE(window.时钟1->isTicking());
    // Its extract-all is the platform's unzip: a missing path is refused with -1.
    EXPECT_EQ(window.ZIP压缩1->extractAll("", "/tmp"), -1);
    EXPECT_EQ(window.ZIP压缩1->extractAll("/nonexistent/autoextract-test.zip", "/tmp"), -1);
}

TEST_F(WindowTest, ShowsCentredOnTheScreen)
{
    window.showCentred();
    ASSERT_TRUE(processEventsUntil([&] { return window.isVisible(); }));
    const QScreen* screen = window.screen();
    ASSERT_NE(screen, nullptr);
    // This compares the window's centre with the centre of the screen's available area. Two pixels
    // of Manhattan distance allow for rounding.
    const QPoint offset = window.geometry().center() - screen->availableGeometry().center();
    EXPECT_LE(offset.manhattanLength(), 2) << offset.x() << "," << offset.y();
    EXPECT_EQ(window.size(), QSize(376, 128));
}

// The fake's answer, the box before the click, and the box after it.
struct ChooseCase {
    const char* answer;
    const char* before;
    const char* after;
};

TEST(WindowPicker, ChosenFolderGoesIntoTheBoxAndCancellingKeepsTheBox)
{
    const ChooseCase cases[] = {
        {"/home/user/下载", "", "/home/user/下载"},
        {"/srv/with  two blanks/", "/old/folder", "/srv/with  two blanks/"},
        {"", "/old/folder", "/old/folder"},  // cancelled: the folder stays, and so does its watching
        {"", "", ""},
    };
    // With the window's own picker, and with only the handlers' dialogs to ask.
    for (const bool withPicker : {true, false}) {
        SCOPED_TRACE(withPicker ? "picker" : "dialogs only");
        FakeDialogs dialogs;
        // The two-argument constructor also takes the fake as the folder picker. With the
        // one-argument constructor the folder question goes through browseForFolder.
        auto window =
            withPicker ? std::make_unique<mainWindow>(dialogs, dialogs) : std::make_unique<mainWindow>(dialogs);
        for (const ChooseCase& c : cases) {
            SCOPED_TRACE(c.answer);
            dialogs.folderTitles.clear();
            dialogs.pickerStarts.clear();
            dialogs.folderAnswer = c.answer;
            window->编辑框1->setText(QString::fromUtf8(c.before));
            window->按钮1->click();
            // Each click asks exactly one folder question with the same title, whichever way it is
            // asked.
            ASSERT_EQ(dialogs.folderTitles.size(), 1u);
            EXPECT_EQ(dialogs.folderTitles[0], "选择你要设定的文件夹");
            // Only pickFolder is given a start folder.
            EXPECT_EQ(dialogs.pickerStarts.size(), withPicker ? 1u : 0u);
            // An empty answer (cancelled) leaves whatever was in the box.
            EXPECT_EQ(window->编辑框1->text(), QString::fromUtf8(c.after));
        }
    }
}

TEST(WindowPicker, OpensAtTheBoxsFolderElseAtHome)
{
    TemporaryFolder folder;
    ASSERT_TRUE(folder.valid());
    const std::string named = (folder / "下载 folder").string();
    const std::string file = (folder / "a.zip").string();
    std::filesystem::create_directory(named);
    writeFile(file, "zip");
    const std::string home = QDir::homePath().toStdString();
    struct StartCase {
        std::string box;
        std::string start;
    };
    // A missing folder walks up to the nearest existing one, so named + "/missing/deeper/" opens
    // at named. A file opens at its own folder, and a relative path or an empty box opens at home.
    const StartCase cases[] = {
        {named, named},
        {folder.path(), folder.path()},
        {"", home},
        // A folder not there yet opens the picker at the nearest one above it that is.
        {named + "/missing", named},
        {named + "/missing/deeper/", named},
        {file, folder.path()},
        {"下载 folder", home},  // relative: no folder the user can tell
    };
    FakeDialogs dialogs;
    mainWindow window(dialogs, dialogs);
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.box);
        dialogs.pickerStarts.clear();
        window.编辑框1->setText(QString::fromStdString(c.box));
        window.按钮1->click();
        ASSERT_EQ(dialogs.pickerStarts.size(), 1u);
        EXPECT_EQ(dialogs.pickerStarts[0], c.start);
    }
}

TEST_F(WindowTest, EventsDoNothingUntilControlsAreSet)
{
    // No controls are set yet, so clicking start and ticking every 1 ms must neither change the
    // box or the label nor show a message.
    window.按钮2->click();
    window.时钟1->setPeriod(1);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(window.编辑框1->text(), QString());
    EXPECT_EQ(window.标签1->text(), QStringLiteral("自动解压已关闭"));
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(WindowTest, EventsRunTheirControls)
{
    int starts = 0;
    int ticks = 0;
    // The designated initializers leave the close handler unset.
    window.setControls({.start = [&](const std::string&) { ++starts; }, .tick = [&] { ++ticks; }});
    window.按钮2->click();
    EXPECT_EQ(starts, 1);
    window.时钟1->setPeriod(5);
    // At least two ticks come from a 5 ms period, while starts stays at 1, so ticks do not run
    // start.
    EXPECT_TRUE(processEventsUntil([&] { return ticks >= 2; }));
    EXPECT_EQ(starts, 1);
}

TEST(WindowLifetime, ClosingClosesTheSessionOnce)
{
    FakeDialogs dialogs;
    auto window = std::make_unique<mainWindow>(dialogs);
    int calls = 0;
    window->setControls({.close = [&] { ++calls; }});
    window->show();
    // close() has already run the close handler, so destroying the window afterwards must not run
    // it again.
    window->close();  // closing destroys the window as far as the session is concerned
    EXPECT_EQ(calls, 1);
    window.reset();
    EXPECT_EQ(calls, 1);
}

TEST(WindowLifetime, DeletedWithoutClosingClosesTheSessionToo)
{
    FakeDialogs dialogs;
    int calls = 0;
    {
        mainWindow window(dialogs);
        // The window is destroyed without close(), and its close handler still runs exactly once.
        window.setControls({.close = [&] { ++calls; }});
    }
    EXPECT_EQ(calls, 1);
}

TEST(WindowLifetime, ClosingStopsTheTicks)
{
    FakeDialogs dialogs;
    mainWindow window(dialogs);
    int ticksAfterClose = 0;
    bool closed = false;
    // Only ticks after close() are counted, since ticks before it are expected.
    window.setControls({.tick = [&] { ticksAfterClose += closed ? 1 : 0; }});
    window.时钟1->setPeriod(1);
    window.show();
    window.close();
    closed = true;
    // Give a still-running timer every chance to fire.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(ticksAfterClose, 0);
}

}  // namespace

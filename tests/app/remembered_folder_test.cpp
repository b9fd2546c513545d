// The folder of the last successful start, kept in the settings and back in the box at the next
// run, with the settings in a temporary folder instead of the user's.

#include "tests/support/temporary_folder.h"
#include "fake_dialogs.h"
#include "app/main_window.h"
#include "app/remembered_folder.h"
#include "scratch_settings.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

class RememberedFolderTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(settings.valid()); }

    std::filesystem::path settingsFile() const { return settings.file(); }

    // A new window as the program makes it at start-up, with a start that stands in for the
    // session's: it watches the box's folder when armed is set and refuses otherwise.
    std::unique_ptr<mainWindow> startUp(bool& armed)
    {
        auto window = std::make_unique<mainWindow>(dialogs, dialogs);
        mainWindow* made = window.get();
        window->setControls({.start = [made, &armed](const std::string& boxText) {
            if (armed)
                made->watchingChanged(true, boxText);
        }});
        keepFolderAcrossRuns(*window);
        return window;
    }

    ScratchSettings settings{QStringLiteral("window")};
    FakeDialogs dialogs;
};

TEST_F(RememberedFolderTest, RoundTripThroughTheSettingsFile)
{
    EXPECT_EQ(rememberedFolder(), QString());
    for (const char* folder : {"/data/下载 folder", "/srv/with  two blanks/", "/data/a=b;c,d"}) {
        SCOPED_TRACE(folder);
        rememberFolder(QString::fromUtf8(folder));
        EXPECT_EQ(rememberedFolder(), QString::fromUtf8(folder));
        EXPECT_TRUE(std::filesystem::is_regular_file(settingsFile()));
    }
}

TEST_F(RememberedFolderTest, StartUpShowsTheFolderWithoutWatching)
{
    rememberFolder(QStringLiteral("/data/下载"));
    bool armed = true;
    auto window = startUp(armed);
    EXPECT_EQ(window->编辑框1->text(), QStringLiteral("/data/下载"));
    EXPECT_FALSE(window->isAutoExtractOn());
    EXPECT_EQ(window->时钟1->period(), 0);
    EXPECT_TRUE(window->按钮2->isEnabled());
}

struct SaveCase {
    bool armed;
    const char* remembered;
};

TEST_F(RememberedFolderTest, OnlyASuccessfulStartIsRemembered)
{
    const SaveCase cases[] = {{false, "/old/place"}, {true, "/new/place"}};
    for (const SaveCase& c : cases) {
        SCOPED_TRACE(c.armed);
        rememberFolder(QStringLiteral("/old/place"));
        bool armed = c.armed;
        {
            auto window = startUp(armed);
            ASSERT_EQ(window->编辑框1->text(), QStringLiteral("/old/place"));
            window->编辑框1->setText(QStringLiteral("/new/place"));
            window->按钮2->click();
            ASSERT_EQ(window->isAutoExtractOn(), c.armed);
        }
        // The next run finds it in the box.
        auto next = startUp(armed);
        EXPECT_EQ(next->编辑框1->text(), QString::fromUtf8(c.remembered));
    }
}

}  // namespace

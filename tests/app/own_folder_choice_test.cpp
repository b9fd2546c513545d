// "解压到同名文件夹" in the window's context menu: checkable, off at first, passed on to the session
// whenever it changes, and back as it was left at the next run (settings in a scratch folder).

#include "fake_dialogs.h"
#include "app/main_window.h"
#include "app/own_folder_choice.h"
#include "extract/window_texts.h"
#include "scratch_settings.h"

#include <QAction>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

class OwnFolderChoiceTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(settings.valid()); }

    // A new window as the program makes it at start-up, its choices going to forwarded.
    std::unique_ptr<mainWindow> startUp()
    {
        auto window = std::make_unique<mainWindow>(dialogs, dialogs);
        window->setControls({.extractIntoOwnFolder = [this](bool on) { forwarded.push_back(on); }});
        keepOwnFolderChoiceAcrossRuns(*window);
        return window;
    }

    ScratchSettings settings{QStringLiteral("own-folder")};
    FakeDialogs dialogs;
    std::vector<bool> forwarded;
};

TEST_F(OwnFolderChoiceTest, TheContextMenuHoldsACheckableItemOffAtFirst)
{
    auto window = startUp();
    QAction* item = window->intoOwnFolderItem();
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(window->actions().contains(item));
    EXPECT_EQ(window->contextMenuPolicy(), Qt::ActionsContextMenu);
    EXPECT_EQ(item->text().toStdString(), window_texts::ownFolderItem);
    EXPECT_TRUE(item->isCheckable());
    EXPECT_FALSE(item->isChecked());
    EXPECT_FALSE(rememberedOwnFolderChoice());
    EXPECT_TRUE(forwarded.empty());
}

TEST_F(OwnFolderChoiceTest, TheUsersChoiceGoesToTheSessionAndIsRememberedForTheNextRun)
{
    {
        auto window = startUp();
        window->intoOwnFolderItem()->trigger();  // as a click in the menu does
        EXPECT_TRUE(window->intoOwnFolderItem()->isChecked());
        EXPECT_EQ(forwarded, std::vector<bool>{true});
        EXPECT_TRUE(rememberedOwnFolderChoice());
    }
    forwarded.clear();
    {
        auto window = startUp();
        EXPECT_TRUE(window->intoOwnFolderItem()->isChecked());
        // The session starts with the option off: the remembered choice reaches it at start-up.
        EXPECT_EQ(forwarded, std::vector<bool>{true});
        window->intoOwnFolderItem()->trigger();
        EXPECT_FALSE(window->intoOwnFolderItem()->isChecked());
        EXPECT_EQ(forwarded, (std::vector<bool>{true, false}));
    }
    forwarded.clear();
    auto window = startUp();
    EXPECT_FALSE(window->intoOwnFolderItem()->isChecked());
    EXPECT_TRUE(forwarded.empty());
    EXPECT_FALSE(rememberedOwnFolderChoice());
}

}  // namespace

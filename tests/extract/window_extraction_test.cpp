// The real window with the automatic extraction bound to it, as the program runs them, on Qt's
// offscreen platform: the user types a folder, switches extraction on, drops archives, closes.

#include "extract/auto_extract_session.h"
#include "extract/session_controls.h"
#include "extract_test_support.h"
#include "tests/support/event_loop.h"
#include "app/main_window.h"
#include "resources/archiver_bundle.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

using namespace std::chrono_literals;

namespace {

class ExtractWindow : public testing::Test {
protected:
    void SetUp() override
    {
        window = std::make_unique<mainWindow>(dialogs);
        extractor = std::make_unique<AutoExtractSession>(window->events(), nullptr, archiverBundle());
        window->setControls(controlsOf(*extractor, window->dialogs()));
        window->show();
        // Typed by hand into the box.
        window->编辑框1->setFocus();
        window->编辑框1->insert(QString::fromStdString(folder.path()));
    }

    std::string label() const { return window->标签1->text().toStdString(); }
    std::string tool(const std::string& name) const { return folder.path() + "/" + toolFolderName + "/" + name; }
    std::string filed(const std::string& name) const { return folder.path() + "/" + storageFolderName + "/" + name; }

    TemporaryFolder folder;
    RecordingDialogs dialogs;
    // The session is declared before the window, so it outlives the window's controls.
    std::unique_ptr<AutoExtractSession> extractor;
    std::unique_ptr<mainWindow> window;
};

TEST_F(ExtractWindow, ExtractsDroppedArchivesAndRemovesTheToolFolderOnClose)
{
    window->按钮2->click();
    ASSERT_TRUE(pathExists(tool("WinRAR.exe")));
    ASSERT_TRUE(pathExists(tool("WinRaR.zip")));

    writeFile(folder.path() + "/mine.txt", "mine");
    writeArchive(folder.path() + "/第一 个.zip", ArchiveKind::zip, {{"one.txt", "1"}});
    writeArchive(folder.path() + "/second.7z", ArchiveKind::sevenZip, {{"two/two.txt", "2"}, {"two/", ""}});
    writeArchive(folder.path() + "/third.iso", ArchiveKind::iso, {{"three.txt", "3"}});

    // The archives count as complete once they have not changed for two seconds; then one tick.
    ASSERT_TRUE(processEventsUntil(
        [&] {
            return pathExists(filed("第一 个.zip")) && pathExists(filed("second.7z")) &&
                   pathExists(filed("third.iso")) && label() == "处理完毕！";
        },
        60s))
        << "label: " << label();
    EXPECT_EQ(readFile(folder.path() + "/one.txt"), "1");
    EXPECT_EQ(readFile(folder.path() + "/two/two.txt"), "2");
    EXPECT_EQ(readFile(folder.path() + "/three.txt"), "3");
    EXPECT_TRUE(dialogs.messages.empty());

    window->close();

    EXPECT_FALSE(pathExists(folder.path() + "/" + toolFolderName));
    EXPECT_EQ(topLevelNames(folder.path()),
              (std::set<std::string>{"mine.txt", "one.txt", "three.txt", "two", storageFolderName}));
    EXPECT_EQ(topLevelNames(folder.path() + "/" + storageFolderName),
              (std::set<std::string>{"第一 个.zip", "second.7z", "third.iso"}));
}

// "解压到同名文件夹" checked in the context menu reaches the session: the next archive whose entries
// are scattered goes into its own folder; unchecked again, the next lands in the folder itself.
TEST_F(ExtractWindow, TheOwnFolderItemDecidesWhereTheNextArchiveGoes)
{
    window->intoOwnFolderItem()->trigger();
    ASSERT_TRUE(extractor->extractsIntoOwnFolder());
    window->按钮2->click();
    writeArchive(folder.path() + "/照片.zip", ArchiveKind::zip, {{"a.jpg", "a"}, {"b.jpg", "b"}});
    ASSERT_TRUE(processEventsUntil([&] { return pathExists(filed("照片.zip")) && label() == "处理完毕！"; }, 60s))
        << "label: " << label();
    EXPECT_EQ(readFile(folder.path() + "/照片/a.jpg"), "a");
    EXPECT_EQ(readFile(folder.path() + "/照片/b.jpg"), "b");

    window->intoOwnFolderItem()->trigger();
    EXPECT_FALSE(extractor->extractsIntoOwnFolder());
    writeArchive(folder.path() + "/more.zip", ArchiveKind::zip, {{"c.jpg", "c"}, {"d.jpg", "d"}});
    ASSERT_TRUE(processEventsUntil([&] { return pathExists(filed("more.zip")) && label() == "处理完毕！"; }, 60s))
        << "label: " << label();
    window->close();
    EXPECT_EQ(topLevelNames(folder.path()), (std::set<std::string>{"照片", "c.jpg", "d.jpg", storageFolderName}));
}

TEST_F(ExtractWindow, EmptyFolderBoxShowsTheMessage)
{
    window->编辑框1->clear();
    window->按钮2->click();

    EXPECT_EQ(dialogs.messages, std::vector<std::string>{"请设定文件夹"});
    EXPECT_TRUE(topLevelNames(folder.path()).empty());
    EXPECT_EQ(label(), "自动解压已关闭");
}

TEST_F(ExtractWindow, ClosingDuringALargeExtractionEndsPromptlyAndLeavesTheArchive)
{
    ArchiveContents contents;
    for (int i = 0; i < 32; ++i)
        contents["big/part" + std::to_string(i) + ".bin"] = std::string(16 << 20, static_cast<char>('a' + i % 26));
    writeArchive(folder.path() + "/big.zip", ArchiveKind::zip, contents);
    const auto archiveSize = std::filesystem::file_size(folder.path() + "/big.zip");
    window->按钮2->click();

    ASSERT_TRUE(processEventsUntil([&] { return label() == "开始处理：big.zip"; }, 60s)) << label();
    // Close while the archiver is at work (its staging folder has appeared).
    ASSERT_TRUE(processEventsUntil([&] { return topLevelNames(folder.path()).size() > 3; }, 30s));
    ASSERT_EQ(label(), "开始处理：big.zip") << "the archiver finished before the close";

    window->close();
    ASSERT_TRUE(extractor->waitUntilNoPass(10s));

    EXPECT_EQ(topLevelNames(folder.path()), (std::set<std::string>{"big.zip", storageFolderName}));
    EXPECT_EQ(std::filesystem::file_size(folder.path() + "/big.zip"), archiveSize);
    EXPECT_TRUE(topLevelNames(folder.path() + "/" + storageFolderName).empty());
}

}  // namespace

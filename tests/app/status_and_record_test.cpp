// The status label keeps the front and the end of a long text and shows all of it as its tooltip;
// the record window lists every result, opened from the label or the context menu.

#include "app/main_window.h"
#include "app/record_window.h"
#include "fake_dialogs.h"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QTableWidget>
#include <gtest/gtest.h>

namespace {

TEST(WindowStatus, ALongFailureKeepsItsPrefixAndReasonAndShowsAllAsTooltip)
{
    FakeDialogs dialogs;
    mainWindow window(dialogs);
    const std::string name = std::string(40, 'n') + "中间的名字" + std::string(40, 'm') + ".zip";
    const std::string text = "解压失败：" + name + "（文件损坏）";

    window.statusChanged({SessionStatus::Kind::failed, name, std::nullopt, {FailureKind::damaged}});

    const QString shown = window.标签1->text();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("解压失败："))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("（文件损坏）"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    // Clear of the window's edge, on the left as on the right.
    EXPECT_LE(window.标签1->fontMetrics().horizontalAdvance(shown), window.标签1->width() - 16);
    EXPECT_TRUE(window.标签1->toolTip().startsWith(QString::fromStdString(text)));

    window.statusChanged({SessionStatus::Kind::done, {}, std::nullopt, {}});
    EXPECT_EQ(window.标签1->text(), QStringLiteral("处理完毕！"));
}

// A batch's result: the counts on the label, the first archive not extracted in the tooltip.
TEST(WindowStatus, ABatchShowsItsCountsAndNamesItsFirstFailureInTheTooltip)
{
    FakeDialogs dialogs;
    mainWindow window(dialogs);
    window.statusChanged({.kind = SessionStatus::Kind::batch,
                          .archive = "坏.zip",
                          .reason = {FailureKind::damaged},
                          .counts = {6, 1, 1}});
    EXPECT_EQ(window.标签1->text(), QStringLiteral("完成 6 个，失败 1 个，1 个等待密码"));
    EXPECT_TRUE(window.标签1->toolTip().contains(QStringLiteral("坏.zip（文件损坏）")));

    window.statusChanged({.kind = SessionStatus::Kind::idle, .watching = true});
    EXPECT_EQ(window.标签1->text(), QStringLiteral("正在监视此文件夹"));
}

TEST(WindowRecord, ListsEveryResultFromTheLabelOrTheContextMenu)
{
    FakeDialogs dialogs;
    mainWindow window(dialogs);
    std::vector<ExtractionRecord> results = {
        {std::chrono::system_clock::now(), "broken.zip", false, {FailureKind::damaged}, "broken.zip"},
        {std::chrono::system_clock::now(), "good.7z", true, {}, "good(1).7z"},
    };
    window.setControls({.records = [&results] { return results; }});

    QMouseEvent click(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(window.标签1, &click);

    ASSERT_NE(window.recordWindow(), nullptr);
    EXPECT_TRUE(window.recordWindow()->isVisible());
    QTableWidget* table = window.recordWindow()->table();
    ASSERT_EQ(table->rowCount(), 2);
    EXPECT_EQ(table->item(0, 1)->text(), QStringLiteral("broken.zip"));
    EXPECT_EQ(table->item(0, 2)->text(), QStringLiteral("解压失败"));
    EXPECT_EQ(table->item(0, 3)->text(), QStringLiteral("文件损坏"));
    EXPECT_EQ(table->item(1, 2)->text(), QStringLiteral("处理完毕"));
    EXPECT_EQ(table->item(1, 4)->text(), QStringLiteral("good(1).7z"));

    // A later result shows when the record is opened again, here from the context menu.
    window.recordWindow()->hide();
    results.push_back({std::chrono::system_clock::now(), "third.iso", false, {FailureKind::passwordNeeded}, ""});
    const QList<QAction*> actions = window.actions();
    ASSERT_EQ(actions.size(), 2);  // the record, then the password list
    EXPECT_EQ(actions[0]->text(), QStringLiteral("解压记录…"));
    actions[0]->trigger();
    EXPECT_TRUE(window.recordWindow()->isVisible());
    ASSERT_EQ(table->rowCount(), 3);
    EXPECT_EQ(table->item(2, 4)->text(), QStringLiteral("（仍在文件夹中）"));
}

}  // namespace

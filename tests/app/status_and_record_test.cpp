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
#include <QPushButton>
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
        {std::chrono::system_clock::now(),
         "broken.zip",
         false,
         {FailureKind::damaged},
         "broken.zip",
         "/w",
         RecordKind::handled},
        {std::chrono::system_clock::now(), "good.7z", true, {}, "good(1).7z", "/w", RecordKind::handled},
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
    EXPECT_EQ(table->item(1, 4)->text(), QStringLiteral("解压包存放处/good(1).7z"));

    // A later result shows when the record is opened again, here from the context menu.
    window.recordWindow()->hide();
    results.push_back({std::chrono::system_clock::now(),
                       "third.iso",
                       false,
                       {FailureKind::passwordNeeded},
                       "",
                       "/w",
                       RecordKind::handled});
    const QList<QAction*> actions = window.actions();
    ASSERT_EQ(actions.size(), 3);  // the record, the password list, then 解压到同名文件夹
    EXPECT_EQ(actions[0]->text(), QStringLiteral("解压记录…"));
    actions[0]->trigger();
    EXPECT_TRUE(window.recordWindow()->isVisible());
    ASSERT_EQ(table->rowCount(), 3);
    EXPECT_EQ(table->item(2, 4)->text(), QStringLiteral("（仍在文件夹中）"));
}

// 重试 is offered for an archive that stayed in the folder, and only for it; the session's answer is
// said under the table.
TEST(WindowRecord, OffersRetryForAnArchiveThatStayedAndSaysWhatCameOfIt)
{
    const auto when = std::chrono::system_clock::now();
    const std::vector<ExtractionRecord> results = {
        {when, "好.zip", true, {}, "好.zip", "/下载", RecordKind::handled},
        {when, "机密.rar", false, {FailureKind::passwordCancelled}, "", "/下载", RecordKind::passwordCancelled},
    };
    std::vector<std::string> retried;
    bool accept = true;
    RecordWindow record([&results] { return results; }, nullptr,
                        [&](const std::string& archive) {
                            retried.push_back(archive);
                            return accept;
                        });
    record.show();
    ASSERT_NE(record.retryButton(), nullptr);
    EXPECT_FALSE(record.retryButton()->isEnabled());  // nothing selected

    record.table()->selectRow(0);
    EXPECT_FALSE(record.retryButton()->isEnabled());  // extracted and filed
    record.table()->selectRow(1);
    ASSERT_TRUE(record.retryButton()->isEnabled());
    record.retryButton()->click();
    EXPECT_EQ(retried, std::vector<std::string>{"机密.rar"});
    EXPECT_EQ(record.retryResult()->text(), QStringLiteral("下次检查时重试：机密.rar"));

    accept = false;  // gone from the folder meanwhile, or watching ended
    record.retryButton()->click();
    EXPECT_EQ(record.retryResult()->text(), QStringLiteral("无法重试：机密.rar 不在正在监视的文件夹中"));

    // Without the session's retry the record only shows.
    RecordWindow shownOnly([&results] { return results; }, nullptr);
    EXPECT_EQ(shownOnly.retryButton(), nullptr);
}

// What the record is for: every text readable. The time column shows the whole time, not only the
// last column stretches; names cut short by a narrow column have all of it, with the folder, in
// their tooltips; a second watched folder brings a folder column.
TEST(WindowRecord, ShowsTimesInFullAndWholeNamesInTooltips)
{
    const auto when = std::chrono::system_clock::now();
    const std::string longName = std::string(60, 'n') + "很长的名字" + std::string(60, 'm') + ".zip";
    std::vector<ExtractionRecord> results = {
        {when, longName, true, {}, "a(1).zip", "/下载/甲", RecordKind::handled},
        {when, "机密.rar", false, {FailureKind::passwordCancelled}, "", "/下载/甲", RecordKind::passwordCancelled},
    };
    RecordWindow record([&results] { return results; }, nullptr);
    record.show();
    QTableWidget* table = record.table();
    ASSERT_EQ(table->columnCount(), 5);
    ASSERT_EQ(table->rowCount(), 2);

    const QString time = table->item(0, 0)->text();
    EXPECT_EQ(time.size(), 19) << time.toStdString();
    // The column holds the whole text with the cell's margins.
    EXPECT_GE(table->columnWidth(0), table->fontMetrics().horizontalAdvance(time));
    EXPECT_GE(table->columnWidth(4), table->fontMetrics().horizontalAdvance(QStringLiteral("解压包存放处/a(1).zip")));
    // The long name's column is narrower than the name, whose tooltip is the whole path.
    EXPECT_LT(table->columnWidth(1), table->fontMetrics().horizontalAdvance(QString::fromStdString(longName)));
    EXPECT_EQ(table->item(0, 1)->toolTip(), QString::fromStdString("/下载/甲/" + longName));
    EXPECT_EQ(table->item(0, 4)->toolTip(), QStringLiteral("/下载/甲/解压包存放处/a(1).zip"));
    EXPECT_EQ(table->item(1, 2)->text(), QStringLiteral("未解压"));
    EXPECT_EQ(table->item(1, 3)->text(), QStringLiteral("取消了输入密码"));
    EXPECT_EQ(table->item(1, 4)->text(), QStringLiteral("（仍在文件夹中）"));

    results.push_back({when, "乙.7z", true, {}, "乙.7z", "/下载/乙", RecordKind::handled});
    record.refresh();
    ASSERT_EQ(table->columnCount(), 6);
    EXPECT_EQ(table->horizontalHeaderItem(1)->text(), QStringLiteral("文件夹"));
    EXPECT_EQ(table->item(2, 1)->text(), QStringLiteral("/下载/乙"));
    EXPECT_EQ(table->item(2, 2)->text(), QStringLiteral("乙.7z"));
    EXPECT_GE(table->columnWidth(0), table->fontMetrics().horizontalAdvance(time));
}

}  // namespace

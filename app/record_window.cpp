#include "app/record_window.h"

#include <QDateTime>
#include <QHeaderView>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

RecordWindow::RecordWindow(std::function<std::vector<ExtractionRecord>()> records, QWidget* parent)
    : QDialog(parent), records_(std::move(records)), table_(new QTableWidget(this)), refreshTimer_(new QTimer(this))
{
    setObjectName(QStringLiteral("解压记录"));
    setWindowTitle(QStringLiteral("解压记录"));
    setModal(false);
    resize(640, 320);
    table_->setColumnCount(5);
    table_->setHorizontalHeaderLabels({QStringLiteral("时间"), QStringLiteral("压缩包"), QStringLiteral("结果"),
                                       QStringLiteral("原因"), QStringLiteral("存放为")});
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->verticalHeader()->setVisible(false);
    table_->horizontalHeader()->setStretchLastSection(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(table_);
    refreshTimer_->setInterval(1000);
    connect(refreshTimer_, &QTimer::timeout, this, &RecordWindow::refresh);
}

void RecordWindow::refresh()
{
    const std::vector<ExtractionRecord> rows = records_ ? records_() : std::vector<ExtractionRecord>{};
    table_->setRowCount(static_cast<int>(rows.size()));
    for (int row = 0; row < static_cast<int>(rows.size()); ++row) {
        const ExtractionRecord& record = rows[static_cast<std::size_t>(row)];
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(record.when.time_since_epoch()).count();
        const QStringList cells = {
            QDateTime::fromSecsSinceEpoch(seconds).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
            QString::fromStdString(record.archive),
            record.extracted ? QStringLiteral("处理完毕") : QStringLiteral("解压失败"),
            QString::fromStdString(record.reason),
            record.filedAs.empty() ? QStringLiteral("（仍在文件夹中）") : QString::fromStdString(record.filedAs)};
        for (int column = 0; column < cells.size(); ++column)
            table_->setItem(row, column, new QTableWidgetItem(cells[column]));
    }
}

void RecordWindow::showEvent(QShowEvent* event)
{
    refresh();
    refreshTimer_->start();
    QDialog::showEvent(event);
}

void RecordWindow::hideEvent(QHideEvent* event)
{
    refreshTimer_->stop();
    QDialog::hideEvent(event);
}

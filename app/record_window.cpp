#include "app/record_window.h"

#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

#include "extract/window_texts.h"

namespace {

QString qText(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

RecordWindow::RecordWindow(std::function<std::vector<ExtractionRecord>()> records, QWidget* parent)
    : QDialog(parent), records_(std::move(records)), table_(new QTableWidget(this))
{
    setObjectName(qText(window_texts::recordTitle));
    setWindowTitle(qText(window_texts::recordTitle));
    setModal(false);
    resize(640, 320);
    QStringList columns;
    for (std::string_view column : window_texts::recordColumns)
        columns.append(qText(column));
    table_->setColumnCount(static_cast<int>(columns.size()));
    table_->setHorizontalHeaderLabels(columns);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->verticalHeader()->setVisible(false);
    table_->horizontalHeader()->setStretchLastSection(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(table_);
}

void RecordWindow::refresh()
{
    const std::vector<ExtractionRecord> rows = records_ ? records_() : std::vector<ExtractionRecord>{};
    table_->setRowCount(static_cast<int>(rows.size()));
    for (int row = 0; row < static_cast<int>(rows.size()); ++row) {
        const auto cells = window_texts::recordRow(rows[static_cast<std::size_t>(row)]);
        for (int column = 0; column < static_cast<int>(cells.size()); ++column)
            table_->setItem(row, column, new QTableWidgetItem(qText(cells[static_cast<std::size_t>(column)])));
    }
}

void RecordWindow::showEvent(QShowEvent* event)
{
    refresh();
    QDialog::showEvent(event);
}

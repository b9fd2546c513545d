#include "app/record_window.h"

#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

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
    resize(760, 360);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setWordWrap(false);
    table_->setTextElideMode(Qt::ElideMiddle);  // a name keeps its end, where the type and number are
    table_->verticalHeader()->setVisible(false);
    table_->horizontalHeader()->setStretchLastSection(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(table_);
    refresh();
}

void RecordWindow::refresh()
{
    const std::vector<ExtractionRecord> rows = records_ ? records_() : std::vector<ExtractionRecord>{};
    const window_texts::RecordTable shown = window_texts::recordTable(rows);
    QStringList columns;
    for (const std::string& column : shown.columns)
        columns.append(qText(column));
    table_->setColumnCount(static_cast<int>(columns.size()));
    table_->setHorizontalHeaderLabels(columns);
    table_->setRowCount(static_cast<int>(shown.cells.size()));
    for (int row = 0; row < static_cast<int>(shown.cells.size()); ++row) {
        const auto& cells = shown.cells[static_cast<std::size_t>(row)];
        const auto& tooltips = shown.tooltips[static_cast<std::size_t>(row)];
        for (int column = 0; column < static_cast<int>(cells.size()); ++column) {
            auto* item = new QTableWidgetItem(qText(cells[static_cast<std::size_t>(column)]));
            item->setToolTip(qText(tooltips[static_cast<std::size_t>(column)]));
            table_->setItem(row, column, item);
        }
    }
    // Every column as wide as its widest text, so the time is always whole; a name wider than a
    // third of the window is cut in the middle, and its tooltip has all of it.
    table_->resizeColumnsToContents();
    const int widest = std::max(width() / 3, fontMetrics().averageCharWidth() * 24);
    for (int column = 1; column < table_->columnCount() - 1; ++column)
        table_->setColumnWidth(column, std::min(table_->columnWidth(column), widest));
    table_->scrollToBottom();  // the newest row, which the user came for
}

void RecordWindow::showEvent(QShowEvent* event)
{
    refresh();
    QDialog::showEvent(event);
}

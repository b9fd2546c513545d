/*
 * Shows a non-modal table of extraction records, fetched anew from the records callback each time
 * the window is shown. refresh keeps the fetched rows in shownRows_, so a selected table row maps
 * back to its record. When a retry callback is given, a button, enabled only for rows that
 * offersRetry accepts, retries that row's archive and shows the outcome in the label beside it.
 */
#include "app/record_window.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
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

RecordWindow::RecordWindow(std::function<std::vector<ExtractionRecord>()> records, QWidget* parent,
                           std::function<bool(const std::string& archive)> retry)
    : QDialog(parent), records_(std::move(records)), retry_(std::move(retry)), table_(new QTableWidget(this))
{
    setObjectName(qText(window_texts::recordTitle));
    setWindowTitle(qText(window_texts::recordTitle));
    setModal(false);
    resize(760, 360);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setWordWrap(false);
    table_->setTextElideMode(Qt::ElideMiddle);  // a name keeps its end, where the type and number are
    table_->verticalHeader()->setVisible(false);
    table_->horizontalHeader()->setStretchLastSection(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(table_);
    // Without a retry callback no button, label or selection handling is made; refresh checks
    // retryButton_ before touching it.
    if (retry_) {
        retryButton_ = new QPushButton(qText(window_texts::retryCaption), this);
        retryButton_->setObjectName(qText(window_texts::retryCaption));
        retryButton_->setEnabled(false);
        retryResult_ = new QLabel(this);
        auto* actions = new QHBoxLayout;
        actions->addWidget(retryResult_, 1);
        actions->addWidget(retryButton_);
        layout->addLayout(actions);
        connect(table_, &QTableWidget::itemSelectionChanged, this, &RecordWindow::selectionChanged);
        connect(retryButton_, &QPushButton::clicked, this, &RecordWindow::retrySelected);
    }
    refresh();
}

void RecordWindow::selectionChanged()
{
    const int row = table_->currentRow();
    // currentRow is -1 when nothing is selected, and the row is checked against shownRows_ before
    // it is used as an index.
    const bool offered = row >= 0 && static_cast<std::size_t>(row) < shownRows_.size() &&
                         window_texts::offersRetry(shownRows_[static_cast<std::size_t>(row)]);
    retryButton_->setEnabled(offered);
}

void RecordWindow::retrySelected()
{
    const int row = table_->currentRow();
    if (row < 0 || static_cast<std::size_t>(row) >= shownRows_.size())
        return;
    const std::string& archive = shownRows_[static_cast<std::size_t>(row)].archive;
    // retry_ runs on the spot, and the boolean it returns picks the text shown.
    retryResult_->setText(qText(window_texts::retryText(archive, retry_(archive))));
}

void RecordWindow::refresh()
{
    // With no records callback the table is emptied rather than left stale.
    shownRows_ = records_ ? records_() : std::vector<ExtractionRecord>{};
    const window_texts::RecordTable shown = window_texts::recordTable(shownRows_);
    QStringList columns;
    for (const std::string& column : shown.columns)
        columns.append(qText(column));
    table_->setColumnCount(static_cast<int>(columns.size()));
    table_->setHorizontalHeaderLabels(columns);
    table_->setRowCount(static_cast<int>(shown.cells.size()));
    for (int row = 0; row < static_cast<int>(shown.cells.size()); ++row) {
        const auto& cells = shown.cells[static_cast<std::size_t>(row)];
        // The tooltips are indexed the same way as the cells, one for each cell.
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
    // The cap is a third of the window but never under 24 average characters: at 760 px wide with
    // 7 px characters, max(253, 168) gives 253 px.
    const int widest = std::max(width() / 3, fontMetrics().averageCharWidth() * 24);
    // The first and last columns are left out: the last stretches to fill the rest, and the first
    // keeps its full width.
    for (int column = 1; column < table_->columnCount() - 1; ++column)
        table_->setColumnWidth(column, std::min(table_->columnWidth(column), widest));
    table_->scrollToBottom();  // the newest row, which the user came for
    if (retryButton_)
        selectionChanged();
}

void RecordWindow::showEvent(QShowEvent* event)
{
    // Each show fetches again, so reopening the window lists records added since.
    refresh();
    QDialog::showEvent(event);
}

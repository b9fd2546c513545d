#pragma once
// The record of the archives handled, this run's and earlier runs' (record_store.h): when, which,
// how it came out, why not, and where it was filed, with a folder column when the record spans
// several watched folders. Opened from the status label or the window's context menu, so that no
// failure of a batch goes unseen. It only renders window_texts::recordTable.

#include <QDialog>
#include <functional>
#include <vector>

#include "extract/extraction_record.h"

class QLabel;
class QPushButton;
class QTableWidget;

class RecordWindow : public QDialog {
    Q_OBJECT
public:
    // records: read on the UI thread whenever the window is refreshed (safe from any thread).
    // retry: the session's retry of an archive still in the watched folder; none: no 重试 button.
    RecordWindow(std::function<std::vector<ExtractionRecord>()> records, QWidget* parent,
                 std::function<bool(const std::string& archive)> retry = {});

    // Reads the records again: when it is shown, and when the session appends one.
    void refresh();
    QTableWidget* table() const { return table_; }
    QPushButton* retryButton() const { return retryButton_; }
    QLabel* retryResult() const { return retryResult_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    // 重试 for the selected row, when it offers one.
    void selectionChanged();
    void retrySelected();

    std::function<std::vector<ExtractionRecord>()> records_;
    std::function<bool(const std::string&)> retry_;
    std::vector<ExtractionRecord> shownRows_;
    QTableWidget* const table_;
    QPushButton* retryButton_ = nullptr;
    QLabel* retryResult_ = nullptr;
};

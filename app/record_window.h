#pragma once
// The record of the archives handled, this run's and earlier runs' (record_store.h): when, which,
// how it came out, why not, and where it was filed, with a folder column when the record spans
// several watched folders. Opened from the status label or the window's context menu, so that no
// failure of a batch goes unseen. It only renders window_texts::recordTable.

#include <QDialog>
#include <functional>
#include <vector>

#include "extract/extraction_record.h"

class QTableWidget;

class RecordWindow : public QDialog {
    Q_OBJECT
public:
    // records: read on the UI thread whenever the window is refreshed (safe from any thread).
    RecordWindow(std::function<std::vector<ExtractionRecord>()> records, QWidget* parent);

    // Reads the records again: when it is shown, and when the session appends one.
    void refresh();
    QTableWidget* table() const { return table_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::function<std::vector<ExtractionRecord>()> records_;
    QTableWidget* const table_;
};

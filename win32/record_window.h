#pragma once
// The record of the archives handled, this run's and earlier runs' (record_store.h): when, which,
// how it came out, why not, and where it was filed, with a folder column when the record spans
// several watched folders; each row's tooltip holds the whole names. A window of its own over the
// main window, read again each time the session appends a record, so that no failure of a batch
// goes unseen. It only renders window_texts::recordTable.

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "extract/extraction_record.h"

// Opens the record window over owner; its handle, or null when it cannot be made. records is
// called on the UI thread. retry, the session's retry of an archive still in the watched folder,
// is offered (重试) for the selected row when it offers one; none: no 重试 button.
HWND openRecordWindow(HINSTANCE instance, HWND owner, std::function<std::vector<ExtractionRecord>()> records,
                      std::function<bool(const std::string& archive)> retry = {});
// Reads the records again (the session has appended one); on the UI thread.
void refreshRecordWindow(HWND recordWindow);
// The list view inside, the 重试 button and the line that says what it did (null without retry),
// for tests that look at what they show.
HWND recordList(HWND recordWindow);
HWND recordRetryButton(HWND recordWindow);
HWND recordRetryResult(HWND recordWindow);

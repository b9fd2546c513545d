#pragma once
// The record of every archive handled since the program started: when, which, how it came out, why
// not, and the name it was filed under. A window of its own over the main window, read again each
// time the session appends a record, so that no failure of a batch goes unseen.

#include <windows.h>

#include <functional>
#include <vector>

#include "extract/extraction_record.h"

// Opens the record window over owner; its handle, or null when it cannot be made. records is
// called on the UI thread.
HWND openRecordWindow(HINSTANCE instance, HWND owner, std::function<std::vector<ExtractionRecord>()> records);
// Reads the records again (the session has appended one); on the UI thread.
void refreshRecordWindow(HWND recordWindow);

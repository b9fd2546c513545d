#pragma once
// Where the record of earlier runs and this one is kept: ~/.local/share/autoextract/record.tsv (or
// under $XDG_DATA_HOME), the same for the window and the watcher without one. Needs a Qt
// application object (for the standard locations).

#include <memory>

#include "extract/record_store.h"

// Without a data folder the record lives in memory for this run, which is said on standard error.
std::shared_ptr<RecordStore> keptRecord();

#pragma once
// What became of one archive, for the record the window shows and keeps across runs
// (record_store.h).

#include <chrono>
#include <string>

#include "extract/failure_reasons.h"

// What a row of the record tells.
enum class RecordKind {
    handled,            // the pass ran on the archive (or refused to): extracted, or why not
    passwordCancelled,  // the user cancelled the question for the archive's password
};

struct ExtractionRecord {
    std::chrono::system_clock::time_point when;
    std::string archive;  // its name in the watched folder
    bool extracted = false;
    FailureReason reason;  // why not, when not extracted
    std::string filedAs;   // its name in the storage folder; "" when it stayed in the watched folder
    std::string folder;    // the watched folder it was in; "" when not known
    RecordKind kind = RecordKind::handled;
    bool operator==(const ExtractionRecord&) const = default;
};

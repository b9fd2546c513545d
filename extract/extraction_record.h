#pragma once
// What became of one archive, for the record the window shows.

#include <chrono>
#include <string>

#include "extract/failure_reasons.h"

struct ExtractionRecord {
    std::chrono::system_clock::time_point when;
    std::string archive;  // its name in the watched folder
    bool extracted = false;
    FailureReason reason;  // why not, when not extracted
    std::string filedAs;   // its name in the storage folder; "" when it stayed in the watched folder
};

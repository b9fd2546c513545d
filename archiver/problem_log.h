#pragma once
// Every problem of a run: one line on stderr each, and the exit code that sums them up.

#include <string>

#include "common/archiver_contract.h"

namespace archiver {

// The exit codes are part of the contract with the window program.
using common::ExitCode;
using enum common::ExitCode;

class ProblemLog {
public:
    explicit ProblemLog(std::string programName);
    // Prints "<program>: <message>" on stderr and remembers the code if it outranks earlier ones.
    void report(ExitCode code, const std::string& message);
    // Remembers a code without printing anything (the line was already written).
    void note(ExitCode code);
    // The code for the whole run: the gravest one reported, or success.
    ExitCode exitCode() const { return worst_; }
    const std::string& programName() const { return programName_; }

private:
    std::string programName_;
    ExitCode worst_ = ExitSuccess;
};

// Which of two codes tells more about what went wrong (the one kept when both happened).
bool outranks(ExitCode candidate, ExitCode current);

}  // namespace archiver

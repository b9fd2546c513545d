#pragma once
// Every problem of a run: one line on stderr each, and the exit code and cause that sum them up.

#include <string>

#include "common/archiver_contract.h"

namespace archiver {

// The exit codes are part of the contract with the window program.
using common::ExitCode;
using enum common::ExitCode;
using common::FailureCause;

class ProblemLog {
public:
    explicit ProblemLog(std::string programName);
    // Prints "<program>: <message>" on stderr, control characters escaped, and remembers the code
    // if it outranks earlier ones. Every line starts with the program's name, so none can pass for
    // the cause line (common/archiver_contract.h).
    void report(ExitCode code, const std::string& message);
    // The same for a failure whose cause the pass tells apart from others with its code.
    void report(ExitCode code, FailureCause cause, const std::string& message);
    // Remembers a code (and its cause) without printing anything (the line was already written).
    void note(ExitCode code, FailureCause cause = FailureCause::none);
    // The code for the whole run: the gravest one reported, or success.
    ExitCode exitCode() const { return worst_; }
    // The cause that goes with exitCode(): the first one given with that code.
    FailureCause cause() const { return cause_; }
    // The run's last stderr line, naming its cause; written once, as the run ends.
    // "" when no cause tells the failure apart (and after a clean run): stderr stays quiet then.
    std::string causeLine() const
    {
        return cause_ == common::FailureCause::none ? std::string() : common::causeLine(cause_);
    }
    // Asked by the pass: the run ends with what it wrote (noteWritten; nothing noted is nothing written).
    void reportWrittenTotals() { reportTotals_ = true; }
    void noteWritten(const common::WrittenTotals& totals) { written_ = totals; }
    // The folder of its own the entries went into (-own:), said along with what was written.
    void noteOwnFolder(const std::string& name) { ownFolder_ = name; }
    // The lines a run ends with: where the entries went and what it wrote, when asked for, then the
    // cause line.
    std::string closingLines() const
    {
        std::string lines;
        if (reportTotals_ && !ownFolder_.empty())
            lines += common::ownFolderLine(ownFolder_);
        if (reportTotals_)
            lines += common::writtenLine(written_);
        return lines + causeLine();
    }
    void writeClosingLines() const;
    const std::string& programName() const { return programName_; }

private:
    std::string programName_;
    ExitCode worst_ = ExitSuccess;
    FailureCause cause_ = FailureCause::none;
    bool reportTotals_ = false;
    common::WrittenTotals written_;
    std::string ownFolder_;
};

// text as it may go to a terminal: control characters (C0, DEL, C1) and bytes that are not UTF-8
// become "\xNN" ("\u0085" for a C1 character), so a name cannot move the cursor, retitle the
// window or forge a line of its own. Other UTF-8 is kept as it is.
std::string escapeControlCharacters(const std::string& text);

// Which of two codes tells more about what went wrong (the one kept when both happened).
bool outranks(ExitCode candidate, ExitCode current);

// A stored name for a message, in quotes, control characters shown as "?".
std::string shownName(const std::string& name);

}  // namespace archiver

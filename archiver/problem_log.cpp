#include "archiver/problem_log.h"

#include <cstdio>

namespace archiver {

namespace {

// Higher is graver. A warning never hides an error; "nothing extracted" only stands when
// nothing else went wrong.
int gravity(ExitCode code)
{
    switch (code) {
    case ExitSuccess:
        return 0;
    case ExitWarning:
        return 1;
    case ExitNothingExtracted:
        return 2;
    case ExitPasswordNeeded:
        return 3;
    case ExitChecksumError:
        return 4;
    case ExitCannotCreate:
        return 5;
    case ExitWriteError:
        return 6;
    case ExitFatal:
        return 7;
    case ExitCannotOpen:
        return 8;
    case ExitBadCommandLine:
        return 9;
    case ExitOutOfMemory:
        return 10;
    case ExitInterrupted:
        return 11;
    }
    return 7;
}

}  // namespace

bool outranks(ExitCode candidate, ExitCode current)
{
    return gravity(candidate) > gravity(current);
}

ProblemLog::ProblemLog(std::string programName) : programName_(std::move(programName)) {}

void ProblemLog::report(ExitCode code, const std::string& message)
{
    std::fprintf(stderr, "%s: %s\n", programName_.c_str(), message.c_str());
    std::fflush(stderr);
    note(code);
}

void ProblemLog::note(ExitCode code)
{
    if (outranks(code, worst_))
        worst_ = code;
}

}  // namespace archiver

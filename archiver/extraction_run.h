#pragma once
// One run of the archiver's x command: open the archive, find its reader, stage, merge.

#include "archiver/command_line.h"
#include "archiver/problem_log.h"
#include "archiver/problem_log.h"

namespace archiver {

// Extracts options.archivePath into options.destination; every problem goes to log.
ExitCode runExtraction(const Options& options, ProblemLog& log);

}  // namespace archiver

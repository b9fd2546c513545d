// autoextract-archiver: the archiver the extraction pass carries and runs as "WinRAR.exe".
//   autoextract-archiver x [-ibck] [-or] [-er] ARCHIVE [DEST/]
// Nothing goes to stdout; each problem is one stderr line, and the exit code says what happened.

#include <clocale>
#include <string>
#include <vector>

#include "archiver/command_line.h"
#include "archiver/extraction_run.h"
#include "archiver/interruption.h"
#include "archiver/problem_log.h"

namespace {

std::string programName(const char* invokedAs)
{
    const std::string path = invokedAs ? invokedAs : "autoextract-archiver";
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

int main(int argc, char** argv)
{
    // Names are UTF-8 whatever the environment's locale says.
    if (!std::setlocale(LC_CTYPE, "C.UTF-8"))
        std::setlocale(LC_CTYPE, "en_US.UTF-8");

    archiver::ProblemLog log(programName(argc > 0 ? argv[0] : nullptr));
    archiver::watchForInterruption(log.programName() + ": interrupted; the partial extraction was removed");

    const archiver::ParsedCommandLine parsed =
        archiver::parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.ok) {
        log.report(archiver::ExitBadCommandLine, parsed.error);
        return log.exitCode();
    }
    return archiver::runExtraction(parsed.options, log);
}

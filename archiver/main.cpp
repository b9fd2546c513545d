// autoextract-archiver: the archiver the extraction pass carries and runs as "WinRAR.exe".
//   autoextract-archiver x [-ibck] [-or] [-er] [-p] ARCHIVE [DEST/]
// Nothing goes to stdout; each problem is one stderr line, the exit code says what happened, and
// the last stderr line names the cause behind it, after what the run wrote when the pass asks
// (common/archiver_contract.h).

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archiver/command_line.h"
#include "archiver/extraction_run.h"
#include "archiver/file_system.h"
#include "archiver/interruption.h"
#include "archiver/problem_log.h"
#include "archiver/process_start.h"
#include "archiver/usable_cores.h"
#include "common/archiver_contract.h"

namespace {

// Test hooks: AUTOEXTRACT_ARCHIVER_SPACE_RESERVE=<bytes> and AUTOEXTRACT_ARCHIVER_ENTRY_RESERVE=<inodes>
// replace the free space and the inodes a run leaves in the destination's file system
// (free_space.h), so that tests can make a disk "full" without filling one. Nothing else sets them;
// a value that is not a plain number is ignored.
constexpr const char* spaceReserveVariable = "AUTOEXTRACT_ARCHIVER_SPACE_RESERVE";
constexpr const char* entryReserveVariable = "AUTOEXTRACT_ARCHIVER_ENTRY_RESERVE";
// AUTOEXTRACT_ARCHIVER_THREADS=<n>: how many threads decode a zip's entries side by side, so that
// tests run those paths with one, two and eight whatever the machine has; 0 decodes on the reading
// thread alone. Without it, the cores the process may use, at most mostDecodingThreads.
constexpr const char* decodingThreadsVariable = "AUTOEXTRACT_ARCHIVER_THREADS";
// Beyond this, more threads mostly wait for the one that makes the files, and each costs memory.
constexpr unsigned mostDecodingThreads = 8;
// A test may ask for more than the machine has, but not for absurdly many.
constexpr std::uint64_t mostDecodingThreadsAsked = 64;

std::optional<std::uint64_t> numberFromEnvironment(const char* variable)
{
    const char* text = std::getenv(variable);
    if (!text || *text == '\0' || std::string(text).find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    errno = 0;
    const unsigned long long value = std::strtoull(text, nullptr, 10);
    if (errno != 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(value);
}

unsigned decodingThreads()
{
    if (const std::optional<std::uint64_t> asked = numberFromEnvironment(decodingThreadsVariable))
        return static_cast<unsigned>(std::min(*asked, mostDecodingThreadsAsked));
    return std::min(archiver::usableCores(), mostDecodingThreads);
}

// Whether the pass asked for what the run wrote (common::writtenTotalsVariable set to "1").
bool writtenTotalsAsked()
{
    const char* value = std::getenv(std::string(common::writtenTotalsVariable).c_str());
    return value && std::string_view(value) == "1";
}

// The password behind -p: the first line of standard input, without its line break.
constexpr std::size_t longestPassword = 4096;

std::optional<std::string> passwordFromInput()
{
    std::string line;
    for (int c = std::getchar(); c != EOF && c != '\n'; c = std::getchar()) {
        if (line.size() == longestPassword)
            return std::nullopt;
        line += static_cast<char>(c);
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    if (line.empty())
        return std::nullopt;
    return line;
}

std::string programName(const char* invokedAs)
{
    const std::string path = invokedAs ? invokedAs : "autoextract-archiver";
    const std::size_t slash = path.find_last_of(archiver::backslashSeparatesFolders() ? "/\\" : "/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

namespace {

// The run itself; every problem goes through log.
archiver::ExitCode run(int argc, char** argv, archiver::ProblemLog& log)
{
    archiver::ParsedCommandLine parsed = archiver::parseCommandLine(archiver::programArguments(argc, argv));
    if (!parsed.ok) {
        log.report(archiver::ExitBadCommandLine, parsed.error);
        return log.exitCode();
    }
    parsed.options.spaceReserves.bytes = numberFromEnvironment(spaceReserveVariable);
    parsed.options.spaceReserves.entries = numberFromEnvironment(entryReserveVariable);
    parsed.options.decodingThreads = decodingThreads();
    parsed.options.reportTotals = writtenTotalsAsked();
    if (parsed.options.reportTotals)
        log.reportWrittenTotals();
    if (parsed.options.passwordFromInput) {
        parsed.options.password = passwordFromInput();
        if (!parsed.options.password) {
            log.report(archiver::ExitBadCommandLine, "-p: no password (of at most 4096 bytes) on standard input");
            return log.exitCode();
        }
    }
    return archiver::runExtraction(parsed.options, log);
}

}  // namespace

int main(int argc, char** argv)
{
    archiver::prepareProcess();

    archiver::ProblemLog log(programName(argc > 0 ? argv[0] : nullptr));
    archiver::watchForInterruption(archiver::escapeControlCharacters(log.programName()) +
                                   ": interrupted; the partial extraction was removed");
    archiver::watchForOutOfMemory(archiver::escapeControlCharacters(log.programName()) +
                                  ": out of memory; the partial extraction was removed");
    const archiver::ExitCode code = run(argc, argv, log);
    // What the run wrote, and last the cause, when one tells the failure apart: the pass reads
    // these lines, never the messages.
    log.writeClosingLines();
    return code;
}

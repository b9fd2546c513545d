#pragma once
// The archiver's command line: x [switches] ARCHIVE [DEST/] (common/archiver_contract.h).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "archiver/free_space.h"

namespace archiver {

// What one run is asked to do.
struct Options {
    std::string archivePath;
    // The folder to extract into; "." when none was given. Made with its parents when missing.
    std::string destination = ".";
    // The destination was given with a closing "/", which marks it as a folder (made when missing).
    bool destinationMarkedAsFolder = false;
    // -or: a file whose name is taken is renamed to stem(N).ext instead of replacing what is there.
    bool renameOnCollision = false;
    // -er: entries carrying the read-only attribute are left out.
    bool excludeReadOnly = false;
    // The run tells what it wrote before its cause line, when the pass asks for it through the
    // environment (common/archiver_contract.h, main.cpp). Not a switch.
    bool reportTotals = false;
    // -own:X: an archive whose entries do not all sit under one top-level name goes into a folder
    // X (numbered when taken) of its own in the destination. X is one name, as given.
    std::optional<std::string> ownFolder;
    // -p: the password is read from standard input (main.cpp), never taken from the command line.
    bool passwordFromInput = false;
    std::optional<std::string> password;
    // The free space and the inodes the run leaves in the destination's file system; nothing: the
    // defaults (free_space.h). Not switches: tests set them through the environment (main.cpp).
    SpaceReserves spaceReserves;
    // How many threads decode a zip's entries or a 7z's folders side by side; 0: the reading thread
    // alone. Not a switch: the cores the process may use (usable_cores.h), or a test's number
    // (main.cpp).
    unsigned decodingThreads = 0;
};

struct ParsedCommandLine {
    bool ok = false;
    std::string error;  // why the command line was refused, when !ok
    Options options;
};

// arguments excludes the program name. Switches may stand anywhere, letter case is ignored and
// "--" ends them.
ParsedCommandLine parseCommandLine(const std::vector<std::string>& arguments);

}  // namespace archiver

/*
 * Turns the argument list into run options and a verdict. Any argument that starts with "-", is
 * longer than one character and comes before the first "--" is a switch, matched in lower case;
 * every other argument is kept, in order, as a word. The words must then be the command, the
 * archive and at most one destination. The first problem found stops parsing with error set and ok
 * left false.
 */
#include "archiver/command_line.h"

#include "archiver/file_system.h"
#include "common/archiver_contract.h"

#include <algorithm>
#include <cctype>

namespace archiver {

namespace {

std::string lowerCase(std::string text)
{
    // Each byte goes through unsigned char, since std::tolower on a negative char is undefined.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// A name the destination can hold as it stands: not empty, no separator, not "." or "..".
bool isOneName(const std::string& name)
{
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        return false;
    // Backslash is refused only where the platform takes it as a separator.
    return !backslashSeparatesFolders() || name.find('\\') == std::string::npos;
}

}  // namespace

ParsedCommandLine parseCommandLine(const std::vector<std::string>& arguments)
{
    ParsedCommandLine parsed;
    std::vector<std::string> words;
    bool switchesEnded = false;
    for (const auto& argument : arguments) {
        // Only the first "--" ends the switches; a later one is kept as a word.
        if (!switchesEnded && argument == common::endOfSwitches) {
            switchesEnded = true;
        } else if (!switchesEnded && argument.size() > 1 && argument[0] == '-') {
            const std::string name = lowerCase(argument);
            if (name == common::backgroundSwitch) {
                // Nothing is ever shown, in the background or not.
            } else if (name == common::renameOnCollisionSwitch) {
                parsed.options.renameOnCollision = true;
            } else if (name == common::excludeReadOnlySwitch) {
                parsed.options.excludeReadOnly = true;
            } else if (name == common::passwordFromInputSwitch) {
                parsed.options.passwordFromInput = true;
            } else if (name.rfind(common::ownFolderSwitch, 0) == 0) {
                // The name as given: only the switch's own letters are read without regard to case.
                std::string folder = argument.substr(common::ownFolderSwitch.size());
                if (!isOneName(folder)) {
                    parsed.error = "-own: needs one folder name, not a path (" + argument + ")";
                    return parsed;
                }
                parsed.options.ownFolder = std::move(folder);
            } else if (name.rfind(common::passwordFromInputSwitch, 0) == 0) {
                // WinRAR's -pSECRET: a password on the command line is there for every user to read.
                parsed.error = "a password is never taken from the command line: give -p and the password on "
                               "standard input";
                return parsed;
            } else {
                parsed.error = "unknown switch " + argument;
                return parsed;
            }
        } else {
            words.push_back(argument);
        }
    }
    if (words.empty()) {
        parsed.error = "no command given (usage: x [-ibck] [-or] [-er] [-p] [-own:FOLDER] ARCHIVE [DEST/])";
        return parsed;
    }
    // Only the comparison is made in lower case; the error message shows the word as typed.
    if (lowerCase(words[0]) != common::extractCommand) {
        parsed.error = "unknown command " + words[0] + " (only x is supported)";
        return parsed;
    }
    // An empty argument such as "" counts as no archive.
    if (words.size() < 2 || words[1].empty()) {
        parsed.error = "no archive given";
        return parsed;
    }
    if (words.size() > 3) {
        parsed.error = "too many arguments, starting at " + words[3];
        return parsed;
    }
    parsed.options.archivePath = words[1];
    if (words.size() == 3) {
        const std::string& destination = words[2];
        if (destination.empty()) {
            parsed.error = "empty destination";
            return parsed;
        }
        // "out/" is marked as a folder and "out" is not; "out\" is marked only where backslash
        // separates folders.
        parsed.options.destinationMarkedAsFolder =
            destination.back() == common::folderMark || (backslashSeparatesFolders() && destination.back() == '\\');
        parsed.options.destination = destination;
    }
    // This is the only place ok is set; every earlier return leaves it false with error filled.
    parsed.ok = true;
    return parsed;
}

}  // namespace archiver

#pragma once
// Installing the carried archiver into the tool folder of the watched folder: the bundle is written
// as F/临时文件  误删/WinRaR.zip and unpacked beside itself, which gives F/临时文件  误删/WinRAR.exe.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_operations.h"

// The archiver's bytes as the bundle holds them ("WinRAR.exe" at the bundle's root); empty when the
// bundle holds no such file or it cannot be read.
std::string archiverInBundle(ByteBlock bundle);

// Why the archiver could not be put into the tool folder, and the path concerned.
struct InstallProblem {
    enum class Cause {
        systemError,      // a folder or file could not be made: error holds the errno value
        bundleDamaged,    // the bundle could not be unpacked
        archiverMissing,  // the bundle held no archiver that can be made runnable
    };
    Cause cause = Cause::systemError;
    int error = 0;
    std::string path;
};

// Installs the archiver into folder's tool folder. Nothing when it is in place and can run.
std::optional<InstallProblem> installArchiver(const std::string& folder, ByteBlock bundle);

// The names of the bundle's entries ("WinRAR.exe", "Formats/", "Formats/x.dll"); as many as can be
// read.
std::vector<std::string> entriesInBundle(ByteBlock bundle);

// Removes what installing put into folder's tool folder (the bundle file, the bundle's entries, the
// lock) and then the tool folder itself when nothing else is left in it. Anything else in there
// stays: an archive may have put files of its own into a folder of that name.
void removeInstalledArchiver(const std::string& folder, ByteBlock bundle);

#pragma once
// Installing the carried archiver into the tool folder of the watched folder: the bundle is written
// as F/临时文件  误删/WinRaR.zip and unpacked beside itself, which gives F/临时文件  误删/WinRAR.exe.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/unique_fd.h"
#include "platform/file_operations.h"

// The archiver's bytes as the bundle holds them ("WinRAR.exe" at the bundle's root); empty when the
// bundle holds no such file or it cannot be read.
std::string archiverInBundle(ByteBlock bundle);

// The installed archiver at path, opened for running, when it is the file that was installed: a
// regular file (not a link) owned by this user, writable by nobody else, with exactly expectedBytes.
// Not valid otherwise: then it must be installed again before anything runs.
common::UniqueFd openVerifiedArchiver(const std::string& path, const std::string& expectedBytes);

// inFolder(suffix) gives F + suffix with F read anew from the folder box, so every path follows the
// box's text at the moment it is built. Returns nothing when the archiver is in place and can run,
// otherwise the message that tells the user what went wrong.
std::optional<std::string> installArchiver(const std::function<std::string(std::string_view)>& inFolder,
                                           ByteBlock bundle);

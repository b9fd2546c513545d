#pragma once
// Installing the carried archiver into the tool folder of the watched folder: the bundle is written
// as F/临时文件  误删/WinRaR.zip and unpacked beside itself, which gives F/临时文件  误删/WinRAR.exe.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_operations.h"

// inFolder(suffix) gives F + suffix with F read anew from the folder box, so every path follows the
// box's text at the moment it is built. Returns nothing when the archiver is in place and can run,
// otherwise the message that tells the user what went wrong.
std::optional<std::string> installArchiver(const std::function<std::string(std::string_view)>& inFolder,
                                           ByteBlock bundle);

#pragma once
// What the Windows extraction tests and their stand-in archiver agree on.

#include <string_view>

// An "archive" that begins with these bytes keeps the stand-in busy for a minute, extracting nothing.
inline constexpr std::string_view standInWaitMark = "stand-in archiver: keep busy";

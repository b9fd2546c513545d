#pragma once
// The names the automatic extraction makes inside the watched folder F, and the archives it looks
// for. Every path is F (fixed when 按钮2 was pressed) joined with "/" and a fixed suffix. The texts
// the windows show are in window_texts.h.

#include <array>
#include <string>
#include <string_view>

#include "common/archiver_contract.h"

namespace folder_layout {

inline constexpr std::string_view toolFolderSuffix = "/临时文件  误删";  // two blanks inside
inline constexpr std::string_view bundleFileSuffix = "/临时文件  误删/WinRaR.zip";
inline const std::string archiverSuffix = std::string(toolFolderSuffix) + "/" + std::string(common::archiverFileName);
inline constexpr std::string_view storageFolderSuffix = "/解压包存放处";
// Held by the session that watches F, so that no second window (or watcher) takes the same archives.
inline constexpr std::string_view lockFileSuffix = "/临时文件  误删/autoextract.lock";

// The archive kinds, in the order they are searched for and handled.
// The first part of a split 7z or zip ("x.7z.001", "x.zip.001") counts as an archive too.
inline constexpr std::array<std::string_view, 6> archivePatterns = {"/*.zip", "/*.rar",    "/*.7z",
                                                                    "/*.iso", "/*.7z.001", "/*.zip.001"};

inline std::string join(const std::string& folder, std::string_view suffix)
{
    std::string path = folder;
    path += suffix;
    return path;
}

}  // namespace folder_layout

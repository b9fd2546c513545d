#pragma once
// The names the automatic extraction makes inside the watched folder F, and its fixed texts.
// Every path is F joined with "/" and a fixed suffix, built anew from the folder box's current text.

#include <array>
#include <string>
#include <string_view>

#include "common/archiver_contract.h"

namespace folder_layout {

inline constexpr std::string_view toolFolderSuffix = "/临时文件  误删";  // two blanks inside
inline constexpr std::string_view bundleFileSuffix = "/临时文件  误删/WinRaR.zip";
inline const std::string archiverSuffix = std::string(toolFolderSuffix) + "/" + std::string(common::archiverFileName);
inline constexpr std::string_view storageFolderSuffix = "/解压包存放处";

// The archive kinds, in the order they are searched for and handled.
// The first part of a split 7z or zip ("x.7z.001", "x.zip.001") counts as an archive too.
inline constexpr std::array<std::string_view, 6> archivePatterns = {"/*.zip", "/*.rar",    "/*.7z",
                                                                    "/*.iso", "/*.7z.001", "/*.zip.001"};

inline constexpr std::string_view noFolderMessage = "请设定文件夹";
// Installing the archiver failed: this prefix, the reason, a line break, the path concerned.
inline constexpr std::string_view installFailedMessagePrefix = "无法安装解压程序：";
// The root or the home folder chosen as the watched folder.
inline constexpr std::string_view refusedFolderMessagePrefix = "不能把根文件夹或主文件夹设为自动解压文件夹：";
inline constexpr std::string_view refusedFolderAdvice = "请选一个专用的文件夹，例如下载文件夹里的一个子文件夹。";
inline constexpr std::string_view bundleDamagedReason = "解压程序包无法解开";
inline constexpr std::string_view archiverMissingReason = "解压程序不能运行";
inline constexpr std::string_view startedLabelPrefix = "开始处理：";
inline constexpr std::string_view doneLabel = "处理完毕！";
inline constexpr std::string_view failedLabelPrefix = "解压失败：";

inline constexpr int checkPeriodOn = 1000;
inline constexpr int checkPeriodPaused = 0;

inline std::string join(const std::string& folder, std::string_view suffix)
{
    std::string path = folder;
    path += suffix;
    return path;
}

}  // namespace folder_layout

#pragma once
// Why an archive could not be extracted, in a few words of the window's language: from the
// archiver's exit code and what it wrote to its standard error (common/archiver_contract.h).

#include <string>
#include <string_view>

#include "platform/process_operations.h"

namespace failure_reason {
// The pass's own reasons, for archives the archiver was never run on.
inline constexpr std::string_view archiverNotInstalled = "无法安装解压程序";
inline constexpr std::string_view noFreeSpace = "磁盘空间不足";
inline constexpr std::string_view nestedTooDeep = "压缩包嵌套过深";
// Encrypted archives: none of the passwords tried opens it, or the one the user gave does not.
inline constexpr std::string_view passwordNeeded = "需要密码";
inline constexpr std::string_view wrongPassword = "密码错误";
}  // namespace failure_reason

// The reason for a run that did not extract its archive completely.
std::string failureReason(const WatchedRun& run);


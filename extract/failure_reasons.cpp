#include "extract/failure_reasons.h"

#include "common/archiver_contract.h"

namespace {

bool says(const std::string& errorOutput, std::string_view words)
{
    return errorOutput.find(words) != std::string::npos;
}

}  // namespace

std::string failureReason(const WatchedRun& run)
{
    if (!run.started)
        return "无法启动解压程序";
    if (run.stoppedIdle)
        return "解压程序无响应";
    const std::string& said = run.errorOutput;
    switch (run.exitStatus) {
    case -1:
    case common::ExitInterrupted:
        return "解压被中断";
    case common::ExitWarning:
        return "部分文件被跳过";
    case common::ExitFatal:
        if (says(said, "encrypted 7z"))
            return "不支持加密的 7z";
        // "Unsupported" is how libarchive names a method or feature it cannot read.
        if (says(said, "not a zip, rar, 7z or iso archive") || says(said, "Unsupported"))
            return "格式不支持";
        if (says(said, "volume"))
            return "分卷不全";
        return "文件损坏";
    case common::ExitChecksumError:
        return "文件损坏";
    case common::ExitWriteError:
        if (says(said, "free space") || says(said, "No space left"))
            return "磁盘已满";
        return "写入失败";
    case common::ExitCannotOpen:
        return "无法打开压缩包";
    case common::ExitBadCommandLine:
        return "解压命令有误";
    case common::ExitOutOfMemory:
        return "内存不足";
    case common::ExitCannotCreate:
        return "无法创建文件";
    case common::ExitNothingExtracted:
        if (says(said, "first volume"))
            return "分卷不全";
        return "没有可解压的文件";
    case common::ExitPasswordNeeded:
        return std::string(failure_reason::passwordNeeded);
    case common::ExitWrongPassword:
        return std::string(failure_reason::wrongPassword);
    default:
        return "错误代码 " + std::to_string(run.exitStatus);
    }
}

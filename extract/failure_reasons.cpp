#include "extract/failure_reasons.h"

#include "common/archiver_contract.h"
#include "extract/folder_layout.h"

namespace {

using common::FailureCause;

// Exit 2 covers every archive the archiver cannot read; its cause says which kind.
FailureKind unreadableKind(FailureCause cause)
{
    switch (cause) {
    case FailureCause::encrypted7zUnsupported:
        return FailureKind::encrypted7zUnsupported;
    case FailureCause::unsupportedFormat:
        return FailureKind::unsupportedFormat;
    case FailureCause::missingVolume:
        return FailureKind::missingVolume;
    default:
        return FailureKind::damaged;
    }
}

}  // namespace

FailureReason failureReason(const WatchedRun& run)
{
    if (!run.started)
        return {FailureKind::archiverNotStarted};
    if (run.stoppedIdle)
        return {FailureKind::archiverUnresponsive};
    // A cause that does not belong to the exit code is ignored: the code is the contract's
    // first word, the cause only tells its failures apart.
    const FailureCause cause = common::lastFailureCause(run.errorOutput).value_or(FailureCause::none);
    switch (run.exitStatus) {
    case -1:
    case common::ExitInterrupted:
        return {FailureKind::interrupted};
    case common::ExitWarning:
        return {FailureKind::filesSkipped};
    case common::ExitFatal:
        return {unreadableKind(cause)};
    case common::ExitChecksumError:
        return {FailureKind::damaged};
    case common::ExitWriteError:
        return {cause == FailureCause::diskFull ? FailureKind::diskFull : FailureKind::writeFailed};
    case common::ExitCannotOpen:
        return {FailureKind::cannotOpen};
    case common::ExitBadCommandLine:
        return {FailureKind::badCommandLine};
    case common::ExitOutOfMemory:
        return {FailureKind::outOfMemory};
    case common::ExitCannotCreate:
        return {FailureKind::cannotCreate};
    case common::ExitNothingExtracted:
        return {cause == FailureCause::missingVolume ? FailureKind::missingVolume : FailureKind::nothingToExtract};
    case common::ExitPasswordNeeded:
        return {FailureKind::passwordNeeded};
    case common::ExitWrongPassword:
        return {FailureKind::wrongPassword};
    default:
        return {FailureKind::otherExitCode, run.exitStatus};
    }
}

std::string reasonText(const FailureReason& reason)
{
    switch (reason.kind) {
    case FailureKind::archiverNotStarted:
        return "无法启动解压程序";
    case FailureKind::archiverUnresponsive:
        return "解压程序无响应";
    case FailureKind::interrupted:
        return "解压被中断";
    case FailureKind::filesSkipped:
        return "部分文件被跳过";
    case FailureKind::encrypted7zUnsupported:
        return "不支持加密的 7z";
    case FailureKind::unsupportedFormat:
        return "格式不支持";
    case FailureKind::missingVolume:
        return "分卷不全";
    case FailureKind::damaged:
        return "文件损坏";
    case FailureKind::diskFull:
        return "磁盘已满";
    case FailureKind::writeFailed:
        return "写入失败";
    case FailureKind::cannotOpen:
        return "无法打开压缩包";
    case FailureKind::badCommandLine:
        return "解压命令有误";
    case FailureKind::outOfMemory:
        return "内存不足";
    case FailureKind::cannotCreate:
        return "无法创建文件";
    case FailureKind::nothingToExtract:
        return "没有可解压的文件";
    case FailureKind::passwordNeeded:
        return "需要密码";
    case FailureKind::wrongPassword:
        return "密码错误";
    case FailureKind::otherExitCode:
        return "错误代码 " + std::to_string(reason.exitStatus);
    case FailureKind::archiverNotInstalled:
        return "无法安装解压程序";
    case FailureKind::noFreeSpace:
        return "磁盘空间不足";
    case FailureKind::nestedTooDeep:
        return "压缩包嵌套过深";
    }
    return "错误代码 " + std::to_string(reason.exitStatus);
}

std::string failedLabelText(const std::string& name, std::string_view reason)
{
    return std::string(folder_layout::failedLabelPrefix) + name + "（" + std::string(reason) + "）";
}

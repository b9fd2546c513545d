#include "extract/failure_reasons.h"

#include "common/archiver_contract.h"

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

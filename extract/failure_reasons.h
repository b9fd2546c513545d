#pragma once
// Why an archive could not be extracted: a reason of the pass's own, or what the archiver's exit
// code and cause line say (common/archiver_contract.h). The archiver's messages are for people
// reading them, never searched. window_texts.h has the few words each reason shows as.

#include <string>
#include <string_view>

#include "platform/process_operations.h"

// Every reason the window can show for an archive that was not extracted.
enum class FailureKind {
    // The archiver's run did not come to an exit code of its own.
    archiverNotStarted,
    archiverUnresponsive,
    interrupted,
    // From the archiver's exit code and cause.
    filesSkipped,
    encrypted7zUnsupported,
    unsupportedFormat,
    missingVolume,
    damaged,
    diskFull,
    writeFailed,
    cannotOpen,
    badCommandLine,
    outOfMemory,
    cannotCreate,
    nothingToExtract,
    passwordNeeded,  // also the pass's own, when no password it has opens the archive
    wrongPassword,   // also the pass's own, when the one the user gave does not
    otherExitCode,   // an exit code the contract does not know: shown as it is
    // The pass's own, for archives the archiver was never run on.
    archiverNotInstalled,
    noFreeSpace,
    nestedTooDeep,
    tooManyNested,  // one dropped archive and all that came out of it have had their archiver runs
    // One dropped archive and all that came out of it have extracted their files or written their
    // bytes.
    tooManyFilesExtracted,
    tooMuchDataExtracted,
    alreadyFiled,  // another name of an archive this session has filed already
    // The user's passwords opened none of it twice: it may use more than one, which nothing here
    // can give; the user is no longer asked until the file changes.
    severalPasswords,
    // The user cancelled the question for the archive's password: it stays unextracted in the
    // folder until its file changes.
    passwordCancelled,
};

struct FailureReason {
    FailureKind kind = FailureKind::damaged;
    int exitStatus = 0;  // with otherExitCode: the code to show
    bool operator==(const FailureReason&) const = default;
};

// The reason for a run that did not extract its archive completely: from the exit code and the
// cause on the archiver's last cause line; without one (an older or another archiver) from the
// exit code alone.
FailureReason failureReason(const WatchedRun& run);

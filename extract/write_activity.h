#pragma once
// Tells whether a file in the watched folder may still be growing: a browser download, a slow copy
// or another program that is still writing it. Such a file is left for a later pass.

#include <chrono>
#include <string>

#include "platform/file_status.h"  // fileIsOpenForWriting, the half of the check the system answers

// True when the file changed (content or its own record) within settleTime of now, in either
// direction of the clock, or when a process we can see holds it open for writing. A file that
// cannot be looked at is reported as not busy: the archiver then reports the trouble.
bool fileMayStillBeWritten(const std::string& path, std::chrono::nanoseconds settleTime);
// The same for a file whose status the caller already took, so that one look serves every check.
bool fileMayStillBeWritten(const std::string& path, const FileStatus& status, std::chrono::nanoseconds settleTime);

#pragma once
// Tells whether a file in the watched folder may still be growing: a browser download, a slow copy
// or another program that is still writing it. Such a file is left for a later pass.

#include <chrono>
#include <string>

// True when the file changed (content or inode) within settleTime of now, in either direction of
// the clock, or when a process we can see holds it open for writing. A file that cannot be looked
// at is reported as not busy: the archiver then reports the trouble.
bool fileMayStillBeWritten(const std::string& path, std::chrono::nanoseconds settleTime);

// Only the open-for-writing half of the check: scans /proc/<pid>/fd of every process we may read.
bool fileIsOpenForWriting(const std::string& path);

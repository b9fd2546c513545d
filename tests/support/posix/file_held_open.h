#pragma once
// A file held open for writing by another process, as by a program that is still writing it.

#include <string>

#include <sys/types.h>

class FileHeldOpenForWriting {
public:
    // Starts a process that opens path for appending and keeps it open; returns once it has said
    // whether the open succeeded.
    explicit FileHeldOpenForWriting(const std::string& path);
    // Ends the process if release() has not.
    ~FileHeldOpenForWriting();
    FileHeldOpenForWriting(const FileHeldOpenForWriting&) = delete;
    FileHeldOpenForWriting& operator=(const FileHeldOpenForWriting&) = delete;

    // Whether the process started and told how its open went.
    bool reported() const { return reply_ != 0; }
    // Whether it holds the file open.
    bool opened() const { return reply_ == 'y'; }
    // Ends the process; when this returns, nobody holds the file any more.
    void release();

private:
    pid_t holder_ = -1;
    int keepOpen_ = -1;  // the process holds the file until this is closed or the process is killed
    char reply_ = 0;
};

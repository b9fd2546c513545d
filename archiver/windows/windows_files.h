#pragma once
// What the Windows implementations of the archiver's file operations share (file_system.cpp
// and staging.cpp): descriptors that wrap handles, paths below an open folder in the
// \\?\ form, and Windows' errors as errno codes.

#include <windows.h>

#include <string>

namespace archiver::windows {

// The handle behind a descriptor (INVALID_HANDLE_VALUE when there is none).
HANDLE handleOf(int fd);
// A descriptor that owns handle (closed with it); -1 with errno set, the handle closed, on failure.
// folderPath: the path a folder was opened by (pathOf's fallback).
int descriptorFor(HANDLE handle, bool readOnly, const std::wstring& folderPath = {});

// The \\?\ path of the folder or file a descriptor stands for, found from its handle, so that it
// is the folder's place now and no name that once led there (where the system cannot tell, the
// path it was opened by). Empty with errno set on failure.
std::wstring pathOf(int fd);
// The path of name (one component or several joined by "/") below the folder dirFd.
std::wstring pathBelow(int dirFd, const std::string& name);
// A path given on the command line, made absolute and put in the \\?\ form that has no MAX_PATH limit.
std::wstring longPath(const std::string& path);

// errno for the thread's last Windows error.
int errnoFor(DWORD error);
void setErrnoFromLastError();

// Sets or clears attribute bits of an open file or folder (one opened with FILE_WRITE_ATTRIBUTES).
bool changeAttributes(HANDLE handle, DWORD set, DWORD clear);

}  // namespace archiver::windows

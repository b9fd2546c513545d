#pragma once
// The installed archiver as a file to run: made private to this user, and opened for running only
// when it is exactly the file that was installed.

#include <string>

#include "common/unique_fd.h"

// The file at path opened for reading and running, when it is a regular file (not a link), holds
// exactly expectedBytes, and nobody else can change it: on POSIX owned by this user and writable by
// nobody else; on Windows opened so that nobody can write, rename or replace it while it is open.
// Not valid otherwise.
common::UniqueFd openVerifiedProgram(const std::string& path, const std::string& expectedBytes);

// Lets this user alone change the program at path and lets it run; false when it cannot run.
bool makeProgramPrivate(const std::string& path);

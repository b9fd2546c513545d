/*
 * Opens a program file only when it is a regular file owned by this user, writable by no one else,
 * and identical to the expected bytes; makeProgramPrivate sets mode 0700 and then checks execute
 * access.
 */
#include "platform/program_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

common::UniqueFd openVerifiedProgram(const std::string& path, const std::string& expectedBytes)
{
    common::UniqueFd file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat status {};
    if (!file || expectedBytes.empty() || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_uid != ::geteuid() || (status.st_mode & (S_IWGRP | S_IWOTH)) != 0 ||
        static_cast<std::uint64_t>(status.st_size) != expectedBytes.size())
        return {};
    std::string present(expectedBytes.size(), '\0');
    // The comparison reads through the open descriptor, so the bytes checked are those of the file
    // returned.
    if (!common::readExactlyAt(file.get(), 0, present.data(), present.size()) || present != expectedBytes)
        return {};
    return file;
}

bool makeProgramPrivate(const std::string& path)
{
    return ::chmod(path.c_str(), 0700) == 0 && ::access(path.c_str(), X_OK) == 0;
}

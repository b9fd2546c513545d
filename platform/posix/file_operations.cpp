// Creating one folder and writing a file in one go.

#include "platform/file_operations.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/unique_fd.h"

using common::UniqueFd;
using common::writeAll;

// Exactly one level; fails when the folder exists or its parent does not (errno says which).
bool createDirectory(const std::string& path)
{
    if (path.empty())
        return false;
    return ::mkdir(path.c_str(), 0777) == 0;
}

bool removeFile(const std::string& path)
{
    return !path.empty() && ::unlink(path.c_str()) == 0;
}

bool removeEmptyFolder(const std::string& path)
{
    return !path.empty() && ::rmdir(path.c_str()) == 0;
}

// The file is truncated or created only once it has been opened, so a file that cannot be opened
// keeps its contents. The caller is the only writer of its tool folder, so no lock is taken.
bool writeBytesToFile(const std::string& path, ByteBlock bytes)
{
    if (path.empty())
        return false;
    UniqueFd file{::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)};
    if (!file)
        return false;
    const bool written = writeAll(file.get(), bytes.data(), bytes.size());
    const bool closed = file.close();  // a delayed write error (quota, network file system) shows here
    return written && closed;
}

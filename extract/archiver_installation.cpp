#include "extract/archiver_installation.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "extract/folder_layout.h"

using namespace folder_layout;

namespace {

// Why a file could not be made, in the window's language; the system's own text for the rest.
std::string reasonFor(int error)
{
    switch (error) {
    case ENOENT:
        return "文件夹不存在";
    case EACCES:
    case EPERM:
        return "没有写入权限";
    case ENOSPC:
    case EDQUOT:
        return "磁盘已满";
    case EROFS:
        return "磁盘只读";
    case ENOTDIR:
    case EEXIST:
        return "已有同名文件";
    default:
        return std::strerror(error);
    }
}

std::string failure(const std::string& reason, const std::string& path)
{
    return std::string(installFailedMessagePrefix) + reason + "\n" + path;
}

bool isFolder(const std::string& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace

std::optional<std::string> installArchiver(const std::function<std::string(std::string_view)>& inFolder,
                                           ByteBlock bundle)
{
    const std::string toolFolder = inFolder(toolFolderSuffix);
    if (!createDirectory(toolFolder) && (errno != EEXIST || !isFolder(toolFolder)))
        return failure(reasonFor(errno), toolFolder);

    const std::string bundleFile = inFolder(bundleFileSuffix);
    if (!writeBytesToFile(bundleFile, bundle))
        return failure(reasonFor(errno), bundleFile);

    if (unzipToFolder(inFolder(bundleFileSuffix), inFolder(toolFolderSuffix)) != 1)
        return failure(std::string(bundleDamagedReason), bundleFile);

    const std::string archiver = inFolder(archiverSuffix);
    if (::access(archiver.c_str(), X_OK) != 0)
        return failure(std::string(archiverMissingReason), archiver);
    return std::nullopt;
}

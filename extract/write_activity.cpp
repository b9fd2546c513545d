#include "extract/write_activity.h"

#include <optional>

namespace {

bool changedRecently(std::chrono::nanoseconds stamp, std::chrono::nanoseconds now, std::chrono::nanoseconds settleTime)
{
    const auto distance = now - stamp;
    // A stamp ahead of the clock (clock set back, another machine's clock) counts as recent only
    // within the same window, so a file with a bogus future time is not held back forever.
    return distance < settleTime && distance > -settleTime;
}

}  // namespace

bool fileMayStillBeWritten(const std::string& path, std::chrono::nanoseconds settleTime)
{
    const std::optional<FileStatus> status = fileStatus(path);
    return status && fileMayStillBeWritten(path, *status, settleTime);
}

bool fileMayStillBeWritten(const std::string& path, const FileStatus& status, std::chrono::nanoseconds settleTime)
{
    const auto now =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch());
    // The change time moves with every write as the modification time does, and also when a file
    // is renamed or moved into the folder with its old modification time kept.
    if (changedRecently(status.modified, now, settleTime) || changedRecently(status.changed, now, settleTime))
        return true;
    return fileIsOpenForWriting(path, status);
}

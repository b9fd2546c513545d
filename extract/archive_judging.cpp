#include "extract/archive_judging.h"

#include <optional>

#include "common/split_sets.h"
#include "extract/volume_sets.h"
#include "extract/write_activity.h"
#include "platform/file_status.h"

Candidate judge(const std::string& folder, const std::string& name, std::chrono::nanoseconds settleTime)
{
    Candidate candidate;
    // The search lists the folder once, when it starts: a name it gives may since have been filed
    // away with its volume set, or removed by the user.
    const std::optional<FileStatus> status = fileStatus(folder + "/" + name);
    if (!status || !status->isRegular)
        return candidate;
    if (std::optional<common::SplitSet> split = common::splitSetOf(folder, name)) {
        candidate.laterVolumes = std::move(split->otherParts);
        if (!split->complete)
            return candidate;  // a part still to come; the set waits
    }
    const VolumeRole role = candidate.laterVolumes.empty() ? rarVolumeRole(folder, name) : VolumeRole::single;
    if (role == VolumeRole::laterVolume)
        return candidate;  // goes with its first volume; while that is missing the set waits
    if (role == VolumeRole::firstVolume) {
        candidate.laterVolumes = laterVolumeNames(folder, name);
        // A volume still to come changes the folder when it arrives, so the set is simply passed
        // over until then.
        const std::string& last = candidate.laterVolumes.empty() ? name : candidate.laterVolumes.back();
        if (!volumeSaysItIsLast(folder, last))
            return candidate;
    }

    bool busy = fileMayStillBeWritten(folder + "/" + name, settleTime);
    for (size_t i = 0; !busy && i < candidate.laterVolumes.size(); ++i)
        busy = fileMayStillBeWritten(folder + "/" + candidate.laterVolumes[i], settleTime);
    candidate.verdict = busy ? Verdict::later : Verdict::take;
    return candidate;
}

bool allStillBeingWritten(const std::vector<std::string>& paths, std::chrono::nanoseconds settleTime)
{
    for (const std::string& path : paths)
        if (!fileMayStillBeWritten(path, settleTime))
            return false;
    return true;
}

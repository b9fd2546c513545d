#include "extract/archive_judging.h"

#include <chrono>
#include <optional>

#include "common/split_sets.h"
#include "extract/status_keeping_folder.h"
#include "extract/unfinished_downloads.h"
#include "extract/write_activity.h"
#include "platform/file_status.h"

Candidate judge(const std::string& folder, const std::string& name, std::chrono::nanoseconds settleTime)
{
    Candidate candidate;
    // Every file of the judgement is looked at once: the statuses taken while the set is recognised
    // serve the checks for writing below.
    StatusKeepingFolder look(folder);
    // The search lists the folder once, when it starts: a name it gives may since have been filed
    // away with its volume set, or removed by the user.
    const std::optional<FileStatus>& status = look.status(name);
    if (!status || !status->isRegular)
        return candidate;
    // A link is no archive of the folder's: it may lead to one already filed (an archive that
    // extracts such a link would feed itself for ever) or to a file outside the folder.
    if (pathIsLink(folder + "/" + name))
        return candidate;
    const common::ArchiveSet set = common::archiveSetOf(look, name);
    if (set.role == common::PartRole::laterPart)
        return candidate;  // goes with its first part; while that is missing the set waits
    if (set.role == common::PartRole::first) {
        candidate.laterVolumes = set.otherParts();
        for (const std::string& part : candidate.laterVolumes)
            if (pathIsLink(folder + "/" + part)) {
                candidate.laterVolumes.clear();
                return candidate;
            }
        // A part still to come changes the folder when it arrives, so the set is simply passed over
        // until then.
        if (!set.complete)
            return candidate;
    }

    // A split set's first part is cut short by design: only a single archive is judged by its own
    // structure.
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    if (set.role != common::PartRole::first && waitsForDownload(look, name, status->size, status->modified, now)) {
        candidate.verdict = Verdict::downloading;
        candidate.laterVolumes.clear();
        return candidate;
    }
    bool busy = fileMayStillBeWritten(folder + "/" + name, *status, settleTime);
    for (size_t i = 0; !busy && i < candidate.laterVolumes.size(); ++i) {
        const std::optional<FileStatus>& part = look.status(candidate.laterVolumes[i]);
        busy = part && fileMayStillBeWritten(folder + "/" + candidate.laterVolumes[i], *part, settleTime);
    }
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

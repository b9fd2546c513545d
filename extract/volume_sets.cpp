/*
 * Answers single questions about RAR volume sets by handing a StatusKeepingFolder to the set
 * recognition in common/split_sets.h. Each call builds its own, so file statuses are taken anew
 * for every question and never shared between calls.
 */
#include "extract/volume_sets.h"

#include "common/split_sets.h"
#include "extract/status_keeping_folder.h"

namespace {

// Compares the last four characters with ".rar", ignoring ASCII case only, so "X.RAR" qualifies.
// Names shorter than four characters never do.
bool endsWithRar(const std::string& name)
{
    if (name.size() < 4)
        return false;
    std::string tail = name.substr(name.size() - 4);
    for (char& c : tail)
        c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return tail == ".rar";
}

}  // namespace

VolumeRole rarVolumeRole(const std::string& folder, const std::string& name)
{
    // The older names after x.rar (x.r00 …) are never searched for: they go with x.rar.
    if (!endsWithRar(name))
        return VolumeRole::single;
    StatusKeepingFolder look(folder);
    const common::ArchiveSet set = common::archiveSetOf(look, name);
    if (set.kind != common::SetKind::rarVolumes)
        return VolumeRole::single;
    return set.role == common::PartRole::first ? VolumeRole::firstVolume : VolumeRole::laterVolume;
}

std::vector<std::string> laterVolumeNames(const std::string& folder, const std::string& firstName)
{
    StatusKeepingFolder look(folder);
    return common::rarVolumesAfter(look, firstName);
}

bool volumeSaysItIsLast(const std::string& folder, const std::string& lastVolumeName)
{
    StatusKeepingFolder look(folder);
    return common::rarVolumeIsLast(look, lastVolumeName);
}

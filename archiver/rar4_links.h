#pragma once
// Targets of Unix symbolic links in RAR 1.5-4 archives.
//
// Those archives keep a link's target as the entry's stored (never compressed) data. The unrar
// library hands it out only by creating the link on disk itself, which the writer must do instead,
// so the target is read here straight from the volume that holds the entry.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace archiver {

class Rar4Volume;

// The link headers of each volume, found by one walk of its blocks the first time a link of that
// volume is asked for: an archive of thousands of links is walked once, not once per link.
class Rar4LinkTargets {
public:
    Rar4LinkTargets();
    ~Rar4LinkTargets();
    Rar4LinkTargets(const Rar4LinkTargets&) = delete;
    Rar4LinkTargets& operator=(const Rar4LinkTargets&) = delete;

    // The target of the symbolic link whose header in the volume at volumePath records a stored
    // size of targetSize bytes with CRC-32 targetCrc. A link is recognised by its header (Unix host,
    // link mode) and its data must match the CRC, so two links with the same size and CRC have the
    // same target. nullopt when no such link is found or the volume cannot be read.
    std::optional<std::string> targetOf(const std::string& volumePath, std::uint32_t targetCrc,
                                        std::uint64_t targetSize);
    // How many volume walks the answers so far took.
    int walks() const { return walks_; }

private:
    struct Volume {
        std::unique_ptr<Rar4Volume> file;
        // (CRC-32, size) → where the stored target starts, for every unencrypted link header.
        std::multimap<std::pair<std::uint32_t, std::uint64_t>, std::uint64_t> links;
    };
    Volume& indexed(const std::string& volumePath);

    std::map<std::string, Volume> volumes_;
    int walks_ = 0;
};

// One question on its own (one walk).
std::optional<std::string> readRar4LinkTarget(const std::string& volumePath, std::uint32_t targetCrc,
                                              std::uint64_t targetSize);

}  // namespace archiver

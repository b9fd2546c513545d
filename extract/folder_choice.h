#pragma once
// Folders that must never become the watched folder. Everything extracted lands in the watched
// folder itself and merges into the folders already there, so with the file system's root or the
// user's home folder an archive could plant start-up files (.profile, .config/autostart/…,
// .ssh/authorized_keys) where they take effect.

#include <optional>
#include <string>

// The message that says why folder is refused, or nothing when it may be watched.
std::optional<std::string> whyFolderIsRefused(const std::string& folder);

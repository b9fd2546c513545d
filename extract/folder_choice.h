#pragma once
// Folders that must never become the watched folder. Everything extracted lands in the watched
// folder itself and merges into the folders already there, so with the file system's root or the
// user's home folder an archive could plant start-up files (.profile, .config/autostart/…,
// .ssh/authorized_keys) where they take effect.

#include <string>

// Whether folder is the file system's root or the home folder (also when named another way). A
// folder that does not exist is not refused here: installing the archiver there fails and says so.
bool folderIsRefused(const std::string& folder);

// The folder a folder picker opens at for the text in the folder box: the nearest existing folder
// at or above it, when the text is an absolute path; "" when there is none (the picker's own
// default then).
std::string nearestExistingFolder(const std::string& typed);

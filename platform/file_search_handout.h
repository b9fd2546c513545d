#pragma once
// What every system's findFile shares (internal to the platform library): the search state and
// the handing out of names one by one. Each system lists a folder its own way.

#include <string>
#include <string_view>
#include <vector>

// The files (and links to files) in folder whose names match wildcard, sorted by comesBefore.
std::vector<std::string> matchingFiles(const std::string& folder, std::string_view wildcard);

#pragma once
// Filing an archive away into the storage folder once the archiver has run on it.

#include <optional>
#include <string>
#include <vector>

// The numbers tried in order, from 1 up, when an archive's name is taken in storage: far more than
// anyone files under one name.
inline constexpr unsigned countedStorageNumbers = 100000;

// Moves folder/name, and the later volumes of its set, into storageFolder. An older archive of the
// same name there is never replaced: the set then takes the first number N for which every name
// stem(N).ext is free ("a.zip" → "a(1).zip"). Archives extract into storage too, and one can take
// every counted number of a name in advance; the set then takes a free number drawn at random
// beyond them, which no archive can know. The later volumes follow only when the first one could be
// moved, so a set stays whole in one place. The name the archive got in storageFolder, or nothing
// when it could not be moved.
std::optional<std::string> fileIntoStorage(const std::string& folder, const std::string& storageFolder,
                                           const std::string& name, const std::vector<std::string>& laterVolumes,
                                           unsigned countedNumbers = countedStorageNumbers);

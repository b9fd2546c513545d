#pragma once
// The folder of its own an archive is extracted into when "解压到同名文件夹" is on and its entries do
// not all sit under one top-level name: the archive's name without its extension, and for a split
// set without the part's number too, so every part of one set names the same folder:
//
//   照片.zip → 照片    x.part1.rar, x.part01.rar → x    x.7z.001, x.zip.001 → x    a.tar.gz.zip → a.tar.gz
//
// The archiver numbers it when the name is taken and makes it one the system can hold.

#include <string>

// archiveName: the archive's (or the set's first part's) name in the watched folder. A name that
// would leave nothing, "." or ".." (".zip", "..zip", "...zip") is kept whole.
std::string ownFolderName(const std::string& archiveName);

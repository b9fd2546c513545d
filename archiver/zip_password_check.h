#pragma once
// Whether a zip with encrypted files can be extracted at all, decided before anything is written:
// a zip with a gigabyte of plain files and one encrypted file would otherwise write and remove that
// gigabyte for each password tried, and once more to find out that one is needed.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "archiver/zip_central_directory.h"

struct archive_entry;

namespace archiver {

enum class ZipPasswordVerdict {
    NothingEncrypted,  // no encrypted file is wanted: no password matters
    Needed,            // encrypted files are wanted, and no password was given
    Opens,             // the password opens the first of them (or the extraction will tell first)
    Wrong,             // the password does not open the first of them
};

// Whether the directory marks any file as encrypted: only then is the archive walked twice.
bool hasEncryptedFiles(const std::vector<ZipDirectoryEntry>& directory);

// Walks the headers in archive order (from archiveFd's start) up to the first encrypted file that
// wanted() accepts. With a password, and plain data before that file, its data is decrypted and
// decoded whole (read, never written): ZipCrypto's check byte lets one wrong password in 256
// through, and only the data's CRC catches it. On Wrong and Needed, message names the file.
ZipPasswordVerdict checkZipPassword(int archiveFd, const std::optional<std::string>& password,
                                    const std::function<bool(archive_entry*)>& wanted, std::string& message);

}  // namespace archiver

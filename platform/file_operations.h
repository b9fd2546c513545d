#pragma once
// File-system operations the handlers rely on. Texts are UTF-8 paths joined with "/".
// No operation throws; each reports what happened through its result.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

// The state of one wildcard search: nothing, or an open search. The routine that opens a search
// owns it and passes it to closeFileSearch before it ends (the destructor frees it as well).
class FileSearch {
public:
    FileSearch();
    ~FileSearch();
    FileSearch(const FileSearch&) = delete;
    FileSearch& operator=(const FileSearch&) = delete;

    bool isOpen() const;

    struct State;
    std::unique_ptr<State> state;
};

using ByteBlock = std::span<const unsigned char>;

// pattern = folder + "/" + wildcard ("*.zip"); empty pattern continues the open search.
// Returns the next file's bare name, or "" when there is none (the search is then closed).
// The wildcard ("*", "?") ignores the case of ASCII letters; only files (and links to files) come
// out, sorted without regard to case; folders, links to folders and special files are passed over.
std::string findFile(const std::string& pattern, FileSearch& search);
void closeFileSearch(FileSearch& search);

bool createDirectory(const std::string& path);
bool writeBytesToFile(const std::string& path, ByteBlock bytes);
// Replaces path's contents with bytes all at once: they are written to a new file beside it, on
// disk before it takes path's place, so a crash or a full disk leaves either the old file or the
// new one, never part of one. The file is the user's alone (0600 on POSIX). False when it could not
// be done (path is then as it was).
bool replaceFileContents(const std::string& path, ByteBlock bytes);
// The whole of a regular file of at most limit bytes; nothing when it is missing, larger, not a
// regular file or cannot be read.
std::optional<std::string> readWholeFile(const std::string& path, std::uint64_t limit);
// 1 on success, -1 when a path is empty or the ZIP file does not exist, 0 on any other failure
// (including an entry whose name is absolute or climbs out of the destination: nothing is written
// outside it). Unix permission bits of entries made on Unix are kept, set-ID bits never.
int unzipToFolder(const std::string& zipPath, const std::string& destinationFolder);
// Replaces an existing destination file; across file systems the copy is complete before it
// replaces anything, and the source is deleted afterwards.
bool moveFile(const std::string& sourcePath, const std::string& destinationPath);
// Removes one file (a link as a link, never what it leads to); true when it is gone.
bool removeFile(const std::string& path);
// Removes one folder when it is empty; true when it is gone.
bool removeEmptyFolder(const std::string& path);
// Leading blanks skipped; "", blanks only, "/" (however spelled) fail at once. Links inside are
// removed as links, never followed. True when the folder itself was removed.
bool deleteDirectoryTree(const std::string& path);

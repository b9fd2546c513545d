#pragma once
// UDF (1.02 to 2.60, metadata partitions included) through libudfread: the file system of DVD
// images and Windows installation discs, whose ISO 9660 tree often holds no more than a README.
// libudfread gives names, kinds, sizes and data; the reader adds modification times, read from
// each entry's file entry as libudfread fetches it, and the limits hostile images need.

#include <cstdint>
#include <memory>
#include <optional>

#include "archiver/entry.h"

namespace archiver {

// Limits on what one image may make the reader do.
inline constexpr std::uint64_t mostUdfEntries = 1'000'000;  // files and folders together
inline constexpr unsigned deepestUdfFolder = 128;           // folders inside one another
// All files' data together may be this many times the image: discs made with duplicate files
// stored once (Windows installation discs) give more data than they hold, but not much more.
inline constexpr std::uint64_t udfDataPerImageByte = 4;

// True when the volume recognition sequence after the system area announces a UDF file system
// (BEA01, then NSR02 or NSR03, among the ISO 9660 descriptors of a bridge disc or alone).
bool carriesUdf(int imageFd);

// A reader for the UDF file system of the image open as imageFd (which must outlive the reader).
std::unique_ptr<ArchiveReader> makeUdfReader(int imageFd);

// How many files, folders and links the image's UDF tree lists; nothing when it cannot be read.
std::optional<std::uint64_t> udfEntryCount(int imageFd);

}  // namespace archiver

#pragma once
// One fuzz input through the whole archiver, in this process: the bytes become an archive file in
// a scratch folder, runExtraction unpacks it into a fresh destination folder, and afterwards
// nothing may have appeared outside that folder and no staging folder may remain in it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace fuzz {

struct ArchiveShape {
    std::string fileName;         // the archive's name in the scratch folder ("input.zip")
    std::string_view signature;   // put in front of inputs that do not start with it
    std::size_t zeroPrefix = 0;   // zero bytes put before everything (an ISO image's system area)
    std::size_t blockSize = 0;    // when not 0, zeros are added up to a whole number of blocks ...
    std::size_t minimumSize = 0;  // ... and at least this many bytes
    std::string_view password;    // when not empty: given as -p gives it, for the encrypted seeds
};

void extractArchiveInput(const std::uint8_t* data, std::size_t size, const ArchiveShape& shape);

}  // namespace fuzz

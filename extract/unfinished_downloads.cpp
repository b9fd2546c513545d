#include "extract/unfinished_downloads.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

#include "common/byte_order.h"
#include "common/rar_volume_headers.h"

namespace {

// What browsers, torrent clients and download managers write while a download is under way.
constexpr std::array<std::string_view, 9> downloadSuffixes = {".part",   ".crdownload", ".!qB",         ".!ut", ".td",
                                                              ".td.cfg", ".xltd",       ".downloading", ".tmp"};

bool startsWith(const std::string& bytes, std::string_view prefix)
{
    return bytes.size() >= prefix.size() && std::string_view(bytes).substr(0, prefix.size()) == prefix;
}

// The end of central directory record is the zip's last 22 bytes, or comes before a comment of at
// most 65,535 bytes.
bool zipLacksItsEnd(common::FolderView& view, const std::string& name, std::uint64_t size)
{
    constexpr std::uint64_t farthest = 22 + 65535;
    const std::uint64_t from = size > farthest ? size - farthest : 0;
    const std::string tail = view.readAt(name, from, static_cast<std::size_t>(size - from));
    return tail.find(std::string_view("PK\x05\x06", 4)) == std::string::npos;
}

// The signature header names where the next header starts (after the 32 bytes of the signature
// header) and how long it is.
bool sevenZipHeaderPastTheEnd(const std::string& head, std::uint64_t size)
{
    if (head.size() < 32)
        return true;
    const auto* bytes = reinterpret_cast<const unsigned char*>(head.data());
    const std::uint64_t offset = common::littleEndian64(bytes + 12);
    const std::uint64_t length = common::littleEndian64(bytes + 20);
    return offset > size || length > size || 32 + offset + length > size;
}

}  // namespace

bool isCutShort(common::FolderView& view, const std::string& name, std::uint64_t size)
{
    if (size == 0)
        return true;
    const std::string head = view.readAt(name, 0, 64);
    if (startsWith(head, "PK"))
        return zipLacksItsEnd(view, name, size);
    if (startsWith(head, std::string_view("7z\xBC\xAF\x27\x1C", 6)))
        return sevenZipHeaderPastTheEnd(head, size);
    // RAR 4 archives made by old versions end without an end block; RAR 5 always writes one.
    if (common::rar::looksLikeRar5(head)) {
        const std::uint64_t tailSize = std::min<std::uint64_t>(size, common::rar::volumeTailSize);
        const std::string tail = view.readAt(name, size - tailSize, static_cast<std::size_t>(tailSize));
        return !common::rar::nextVolumeFollows(tail, true).has_value();
    }
    return false;
}

bool hasDownloadBeside(common::FolderView& view, const std::string& name)
{
    return std::any_of(downloadSuffixes.begin(), downloadSuffixes.end(), [&](std::string_view suffix) {
        return view.regularFileSize(name + std::string(suffix)).has_value();
    });
}

bool waitsForDownload(common::FolderView& view, const std::string& name, std::uint64_t size,
                      std::chrono::nanoseconds modified, std::chrono::nanoseconds now)
{
    if (!isCutShort(view, name, size))
        return false;
    return hasDownloadBeside(view, name) || now - modified < downloadPause;
}

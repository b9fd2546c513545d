#include "common/split_sets.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <utility>

#include "common/byte_order.h"
#include "common/rar_format.h"
#include "common/rar_volume_headers.h"
#include "common/zip_format.h"

namespace common {

namespace {

std::string lowerAscii(std::string text)
{
    for (char& c : text)
        c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return text;
}

bool endsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && lowerAscii(text.substr(text.size() - tail.size())) == tail;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Paths are UTF-8. From char8_t, std::filesystem reads them as UTF-8 on every system; from a plain
// std::string, Windows would read them in its code page and lose every name outside it.
std::filesystem::path fileSystemPath(const std::string& utf8Path)
{
    return std::filesystem::path(std::u8string(utf8Path.begin(), utf8Path.end()));
}

const unsigned char* bytesOf(const std::string& text)
{
    return reinterpret_cast<const unsigned char*>(text.data());
}

bool isPresent(FolderView& folder, const std::string& name)
{
    return folder.regularFileSize(name).has_value();
}

ArchiveSet firstPartOf(SetKind kind, const std::string& name, std::vector<std::string> parts, bool complete)
{
    ArchiveSet set;
    set.kind = kind;
    set.role = PartRole::first;
    set.firstPart = name;
    set.parts = std::move(parts);
    set.complete = complete;
    return set;
}

// A later part of the set whose first part is firstPart: the parts and completeness are that set's
// when firstPart is there and stands for such a set, otherwise none and incomplete.
ArchiveSet laterPartOf(SetKind kind, const std::string& firstPart, const std::optional<ArchiveSet>& whole)
{
    ArchiveSet set;
    set.kind = kind;
    set.role = PartRole::laterPart;
    set.firstPart = firstPart;
    set.complete = false;
    if (whole && whole->kind == kind && whole->role == PartRole::first) {
        set.parts = whole->parts;
        set.complete = whole->complete;
    }
    return set;
}

// --- x.7z.001 …, x.zip.001 …

// The numbered parts after stem + "001", in the first name's width and letter case, up to the
// first one missing.
std::vector<std::string> numberedPartsAfterFirst(FolderView& folder, const std::string& stem)
{
    std::vector<std::string> parts;
    for (unsigned number = 2; number <= 999; ++number) {
        char digits[8];
        std::snprintf(digits, sizeof digits, "%03u", number);
        if (!isPresent(folder, stem + digits))
            break;
        parts.push_back(stem + digits);
    }
    return parts;
}

// A 7z file says in its start header how long it is: 32 bytes, then the next header's offset and size.
bool sevenZipComplete(FolderView& folder, const std::vector<std::string>& parts)
{
    const std::string head = folder.readAt(parts.front(), 0, 32);
    static const unsigned char signature[6] = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C};
    if (head.size() < 32 || !std::equal(signature, signature + 6, bytesOf(head)))
        return true;  // not a 7z after all: the archiver decides
    const std::uint64_t nextOffset = littleEndian64(bytesOf(head) + 12);
    const std::uint64_t nextSize = littleEndian64(bytesOf(head) + 20);
    if (nextOffset > UINT64_MAX / 4 || nextSize > UINT64_MAX / 4)
        return true;
    std::uint64_t total = 0;
    for (const std::string& part : parts)
        total += folder.regularFileSize(part).value_or(0);
    return total >= 32 + nextOffset + nextSize;
}

// Where the end-of-central-directory record of a zip part lies, in its last 64 KiB + 22 bytes.
std::optional<std::string> endOfCentralDirectory(FolderView& folder, const std::string& name)
{
    const std::optional<std::uint64_t> size = folder.regularFileSize(name);
    if (!size)
        return std::nullopt;
    const std::uint64_t window = std::min<std::uint64_t>(*size, 65535 + 22);
    const std::string tail = folder.readAt(name, *size - window, static_cast<std::size_t>(window));
    for (std::size_t at = tail.size() >= 22 ? tail.size() - 22 + 1 : 0; at-- > 0;)
        if (littleEndian32(bytesOf(tail) + at) == zip::endRecordSignature)
            return tail.substr(at);
    return std::nullopt;
}

bool isFirstNumberedPart(const std::string& name)
{
    return endsWith(name, ".7z.001") || endsWith(name, ".zip.001");
}

ArchiveSet numberedSetFrom(FolderView& folder, const std::string& first)
{
    const std::string stem = first.substr(0, first.size() - 3);
    std::vector<std::string> parts{first};
    const std::vector<std::string> others = numberedPartsAfterFirst(folder, stem);
    parts.insert(parts.end(), others.begin(), others.end());
    if (endsWith(first, ".7z.001")) {
        const bool complete = sevenZipComplete(folder, parts);
        return firstPartOf(SetKind::sevenZipParts, first, std::move(parts), complete);
    }
    const bool complete = endOfCentralDirectory(folder, parts.back()).has_value();
    return firstPartOf(SetKind::zipParts, first, std::move(parts), complete);
}

// "x.7z.002" … "x.7z.999" (and the same for .zip): the kind and the first part's name. The parts
// are three digits wide, as 7-Zip writes them; ".000" is no part.
std::optional<std::pair<SetKind, std::string>> laterNumberedPart(const std::string& name)
{
    if (name.size() < 4 || name[name.size() - 4] != '.' || !isDigit(name[name.size() - 3]) ||
        !isDigit(name[name.size() - 2]) || !isDigit(name[name.size() - 1]))
        return std::nullopt;
    const std::string digits = name.substr(name.size() - 3);
    if (digits == "000" || digits == "001")
        return std::nullopt;
    const std::string stem = name.substr(0, name.size() - 3);
    if (endsWith(stem, ".7z."))
        return std::make_pair(SetKind::sevenZipParts, stem + "001");
    if (endsWith(stem, ".zip."))
        return std::make_pair(SetKind::zipParts, stem + "001");
    return std::nullopt;
}

// --- x.z01 … x.zip

// The spanned zip that zipName stands for; nothing when its directory lies on the first disk (a
// plain zip) or cannot be found.
std::optional<ArchiveSet> spannedSetOf(FolderView& folder, const std::string& zipName)
{
    // A zip whose directory lives on a disk after the first is the last part of a spanned zip,
    // x.z01 … before it; "number of this disk" counts those parts.
    const std::optional<std::string> end = endOfCentralDirectory(folder, zipName);
    if (!end || end->size() < 22)
        return std::nullopt;
    const unsigned disk = littleEndian16(bytesOf(*end) + 4);
    if (disk == 0)
        return std::nullopt;
    const bool upper = zipName[zipName.size() - 3] == 'Z';
    const std::string stem = zipName.substr(0, zipName.size() - 3) + (upper ? "Z" : "z");  // "x.z"
    std::vector<std::string> parts;
    for (unsigned number = 1; number <= disk && number <= 99; ++number) {
        char digits[8];
        std::snprintf(digits, sizeof digits, "%02u", number);
        if (!isPresent(folder, stem + digits))
            break;
        parts.push_back(stem + digits);
    }
    const bool complete = parts.size() == disk;
    parts.push_back(zipName);
    return firstPartOf(SetKind::spannedZip, zipName, std::move(parts), complete);
}

// "x.r00" … "x.z99": the older RAR volume names after x.rar (x.z01 … is a spanned zip's too).
bool hasOldVolumeExtension(const std::string& name)
{
    if (name.size() < 4 || name[name.size() - 4] != '.')
        return false;
    const char letter = lowerAscii(name.substr(name.size() - 3, 1))[0];
    return letter >= 'r' && letter <= 'z' && isDigit(name[name.size() - 2]) && isDigit(name[name.size() - 1]);
}

// --- RAR volumes

// Whether the digits of "x.partN.rar" say volume 1 ("1", "01", "001" …).
bool isVolumeNumberOne(const std::string& digits)
{
    return digits.back() == '1' && digits.find_first_not_of('0') == digits.size() - 1;
}

// The first bytes of each RAR file met while one name is recognised, read once each: a volume may be
// asked about as the named file, as the first volume and as the last one.
class VolumeHeads {
public:
    explicit VolumeHeads(FolderView& folder) : folder_(folder) {}
    const std::string& of(const std::string& name)
    {
        auto found = heads_.find(name);
        if (found == heads_.end())
            found = heads_.emplace(name, folder_.readAt(name, 0, rar::volumeHeadSize)).first;
        return found->second;
    }

private:
    FolderView& folder_;
    std::map<std::string, std::string> heads_;
};

// The role of a RAR file whose first bytes are head.
PartRole rarRole(const std::string& name, const std::string& head)
{
    const std::optional<rar::MainHeaderFlags> header = rar::mainHeaderFlags(head);
    if (!header || !header->isVolume)
        return PartRole::single;
    if (header->isFirst)
        return *header->isFirst ? PartRole::first : PartRole::laterPart;
    // Old archives do not mark the first volume; their names do.
    const std::optional<rar::PartName> part = rar::splitPartName(name);
    if (!part)
        return PartRole::first;  // "x.rar" beside "x.r00" …
    return isVolumeNumberOne(part->digits) ? PartRole::first : PartRole::laterPart;
}

// Whether the volume name, whose first bytes are head, ends with no "another volume follows".
bool volumeIsLast(FolderView& folder, const std::string& name, const std::string& head)
{
    if (head.size() < 7)
        return true;
    const bool rar5 = rar::looksLikeRar5(head);
    const std::optional<std::uint64_t> size = folder.regularFileSize(name);
    if (!size)
        return true;
    const std::size_t tailSize = static_cast<std::size_t>(std::min<std::uint64_t>(*size, rar::volumeTailSize));
    const std::string tail = folder.readAt(name, *size - tailSize, tailSize);
    if (tail.size() != tailSize)
        return true;
    const std::optional<bool> follows = rar::nextVolumeFollows(tail, rar5);
    return !follows || !*follows;
}

ArchiveSet rarSetFrom(FolderView& folder, VolumeHeads& heads, const std::string& first)
{
    std::vector<std::string> parts{first};
    const std::vector<std::string> later = rarVolumesAfter(folder, first);
    parts.insert(parts.end(), later.begin(), later.end());
    const bool complete = volumeIsLast(folder, parts.back(), heads.of(parts.back()));
    return firstPartOf(SetKind::rarVolumes, first, std::move(parts), complete);
}

ArchiveSet laterRarVolume(FolderView& folder, VolumeHeads& heads, const std::string& name)
{
    const std::string first = rar::firstVolumeName(name).value_or("");
    std::optional<ArchiveSet> whole;
    if (!first.empty() && first != name && isPresent(folder, first) &&
        rarRole(first, heads.of(first)) == PartRole::first)
        whole = rarSetFrom(folder, heads, first);
    return laterPartOf(SetKind::rarVolumes, first, whole);
}

}  // namespace

std::optional<std::uint64_t> FileSystemFolder::regularFileSize(const std::string& name)
{
    std::error_code error;
    const std::filesystem::path file = fileSystemPath(folder_ + "/" + name);
    if (!std::filesystem::is_regular_file(file, error))
        return std::nullopt;
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    if (error)
        return std::nullopt;
    return static_cast<std::uint64_t>(size);
}

std::string FileSystemFolder::readAt(const std::string& name, std::uint64_t offset, std::size_t size)
{
    std::ifstream file(fileSystemPath(folder_ + "/" + name), std::ios::binary);
    file.seekg(static_cast<std::streamoff>(offset));
    std::string bytes(size, '\0');
    file.read(bytes.data(), static_cast<std::streamsize>(size));
    bytes.resize(static_cast<std::size_t>(std::max<std::streamsize>(file.gcount(), 0)));
    return bytes;
}

std::vector<std::string> ArchiveSet::otherParts() const
{
    std::vector<std::string> others;
    for (const std::string& part : parts)
        if (part != firstPart)
            others.push_back(part);
    return others;
}

std::vector<std::string> rarVolumesAfter(FolderView& folder, const std::string& firstName)
{
    std::vector<std::string> names;
    for (unsigned step = 1;; ++step) {
        const std::optional<std::string> name = rar::laterVolumeName(firstName, step);
        if (!name || !isPresent(folder, *name))
            return names;
        names.push_back(*name);
    }
}

bool rarVolumeIsLast(FolderView& folder, const std::string& name)
{
    return volumeIsLast(folder, name, folder.readAt(name, 0, rar::volumeHeadSize));
}

ArchiveSet archiveSetOf(FolderView& folder, const std::string& name)
{
    if (isFirstNumberedPart(name))
        return numberedSetFrom(folder, name);
    if (const auto later = laterNumberedPart(name)) {
        std::optional<ArchiveSet> whole;
        if (isPresent(folder, later->second))
            whole = numberedSetFrom(folder, later->second);
        return laterPartOf(later->first, later->second, whole);
    }
    if (endsWith(name, ".zip"))
        return spannedSetOf(folder, name).value_or(ArchiveSet{});
    VolumeHeads heads(folder);
    if (endsWith(name, ".rar")) {
        const PartRole role = rarRole(name, heads.of(name));
        if (role == PartRole::first)
            return rarSetFrom(folder, heads, name);
        if (role == PartRole::laterPart)
            return laterRarVolume(folder, heads, name);
        return ArchiveSet{};
    }
    if (hasOldVolumeExtension(name)) {
        // A RAR volume says so in its header; only otherwise may x.z01 … be a spanned zip's part.
        const std::optional<rar::MainHeaderFlags> header = rar::mainHeaderFlags(heads.of(name));
        if (header && header->isVolume)
            return laterRarVolume(folder, heads, name);
        if (endsWith(name.substr(0, name.size() - 2), ".z")) {
            const bool upper = name[name.size() - 3] == 'Z';
            const std::string zipName = name.substr(0, name.size() - 3) + (upper ? "ZIP" : "zip");
            const std::optional<ArchiveSet> whole = spannedSetOf(folder, zipName);
            if (whole && std::find(whole->parts.begin(), whole->parts.end(), name) != whole->parts.end())
                return laterPartOf(SetKind::spannedZip, zipName, whole);
        }
    }
    return ArchiveSet{};
}

std::optional<SplitSet> splitSetOf(const std::string& folder, const std::string& name)
{
    // Only these names can stand for such a set; nothing else is read.
    if (!isFirstNumberedPart(name) && !endsWith(name, ".zip"))
        return std::nullopt;
    FileSystemFolder view(folder);
    const ArchiveSet set = archiveSetOf(view, name);
    if (set.role != PartRole::first || set.kind == SetKind::rarVolumes)
        return std::nullopt;
    SplitSet split;
    split.spanned = set.kind == SetKind::spannedZip;
    split.otherParts = set.otherParts();
    split.complete = set.complete;
    return split;
}

std::vector<std::string> partsInReadingOrder(const std::string& name, const SplitSet& set)
{
    std::vector<std::string> parts;
    if (!set.spanned)
        parts.push_back(name);
    parts.insert(parts.end(), set.otherParts.begin(), set.otherParts.end());
    if (set.spanned)
        parts.push_back(name);
    return parts;
}

}  // namespace common

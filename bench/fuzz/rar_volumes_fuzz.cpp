// RAR volume sets: the names (common/rar_format.h: splitPartName, firstVolumeName,
// laterVolumeName) and the headers the window program reads (extract/volume_sets.h: rarVolumeRole,
// volumeSaysItIsLast, laterVolumeNames).
//
// The input is a name, a newline, and the volume's bytes (which get the RAR signature's common stem
// in front when they do not start with it). The volume is written under the name, and so are the
// next two volumes of its set when the name has a set; laterVolumeNames must find exactly those two.
// The names must keep to their scheme: the parts of a split name make up the name, a first volume
// is number 1 with the same width, and a later volume carries the number plus the step.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/fuzz/fuzz_support.h"
#include "common/rar_format.h"
#include "extract/volume_sets.h"

namespace rar = common::rar;

namespace {

char lowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lowerAscii(x) == lowerAscii(y); });
}

bool endsWithNoCase(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && equalNoCase(text.substr(text.size() - suffix.size()), suffix);
}

// digits + step in decimal, at least as wide as digits (leading zeros kept).
std::string addDecimal(std::string digits, unsigned step)
{
    for (std::size_t i = digits.size(); i-- > 0 && step > 0;) {
        const unsigned sum = static_cast<unsigned>(digits[i] - '0') + step % 10;
        step /= 10;
        digits[i] = static_cast<char>('0' + sum % 10);
        step += sum / 10;
    }
    return step > 0 ? std::to_string(step) + digits : digits;
}

void checkNames(const std::string& name)
{
    const std::optional<rar::PartName> part = rar::splitPartName(name);
    if (part) {
        fuzz::check(part->prefix + part->digits + part->suffix == name, "the parts make up the name");
        fuzz::check(!part->digits.empty() && part->digits.find_first_not_of("0123456789") == std::string::npos,
                    "the number is digits");
        fuzz::check(equalNoCase(part->suffix, ".rar") && endsWithNoCase(part->prefix, ".part"), "the scheme's words");
    }

    const std::optional<std::string> first = rar::firstVolumeName(name);
    if (part) {
        fuzz::check(first.has_value(), "a part name has a first volume");
        fuzz::check(*first == part->prefix + std::string(part->digits.size() - 1, '0') + "1" + part->suffix,
                    "the first volume is number 1 with the same width");
    } else if (first) {
        fuzz::check(first->size() == name.size() && endsWithNoCase(*first, ".rar"), "an old-scheme first volume");
        fuzz::check(first->substr(0, first->size() - 4) == name.substr(0, name.size() - 4), "the stem is kept");
    }

    for (unsigned step = 1; step <= 3; ++step) {
        const std::optional<std::string> later = rar::laterVolumeName(name, step);
        if (part) {
            fuzz::check(later.has_value(), "a part name has later volumes");
            fuzz::check(*later == part->prefix + addDecimal(part->digits, step) + part->suffix,
                        "a later volume is the number plus the step");
        } else if (endsWithNoCase(name, ".rar")) {
            fuzz::check(later.has_value(), "an old-scheme set has a few later volumes");
            fuzz::check(later->size() == name.size(), "an old-scheme later volume keeps the length");
            const std::optional<std::string> back = rar::firstVolumeName(*later);
            fuzz::check(back && equalNoCase(*back, name), "an old-scheme later volume leads back to the first");
        } else {
            fuzz::check(!later, "a name outside both schemes has no later volumes");
        }
    }
}

struct Folder {
    std::string path = fuzz::makeScratchFolder("autoextract-fuzz-volumes");
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const Folder folder;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t newline = input.find('\n');
    const std::string name(input.substr(0, std::min(newline, input.size())));
    const std::string_view rest = newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);
    checkNames(name);

    // A file name made from the name: no separators or NULs, short enough for its later volumes.
    std::string fileName = name.substr(0, 200);
    std::replace(fileName.begin(), fileName.end(), '/', '_');
    std::replace(fileName.begin(), fileName.end(), '\0', '_');
    if (fileName.empty() || fileName == "." || fileName == "..")
        fileName = "v" + fileName;
    checkNames(fileName);

    constexpr std::string_view stem("Rar!\x1a\x07", 6);
    std::string volume;
    if (rest.substr(0, stem.size()) != stem)
        volume = stem;
    volume += rest;
    std::vector<std::string> written{fileName};
    for (unsigned step = 1; step <= 2; ++step)
        if (const auto later = rar::laterVolumeName(fileName, step))
            written.push_back(*later);
    for (const std::string& file : written)
        fuzz::writeWholeFile(folder.path + "/" + file, volume.data(), volume.size());

    const VolumeRole role = rarVolumeRole(folder.path, fileName);
    if (role != VolumeRole::single)
        fuzz::check(endsWithNoCase(fileName, ".rar"), "only a .rar file is a volume");
    volumeSaysItIsLast(folder.path, fileName);
    const std::vector<std::string> later = laterVolumeNames(folder.path, fileName);
    fuzz::check(later == std::vector<std::string>(written.begin() + 1, written.end()),
                "laterVolumeNames finds the volumes that are there");

    for (const std::string& file : written)
        fuzz::removeTree(folder.path + "/" + file);
    fuzz::check(fuzz::folderEntries(folder.path).empty(), "the volumes are gone again");
    return 0;
}

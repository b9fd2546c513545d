// Filing into storage: the name an archive (and its set) gets, and that nothing there is replaced,
// however many of the numbered names are taken already.

#include "common/numbered_name.h"
#include "extract/archive_filing.h"
#include "tests/support/scratch_files.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

namespace {

struct FilingCase {
    const char* title;
    std::vector<std::string> takenInStorage;
    std::string name;
    std::vector<std::string> laterVolumes;
    // The name the archive gets: as it is, or a pattern for one drawn beyond the counted numbers.
    std::string filedAs;
    bool drawn = false;
};

void PrintTo(const FilingCase& given, std::ostream* out)
{
    *out << given.title;
}

class ArchiveFiling : public testing::TestWithParam<FilingCase> {};

// Three counted numbers, so that "all of them taken" is three files.
constexpr unsigned fewNumbers = 3;

TEST_P(ArchiveFiling, TakesAFreeNumberForTheWholeSetAndReplacesNothing)
{
    const FilingCase& given = GetParam();
    ScratchFolder folder;
    const std::string storage = folder / "storage";
    ASSERT_TRUE(makeFolder(storage));
    std::map<std::string, std::string> before;
    for (const std::string& taken : given.takenInStorage) {
        ASSERT_TRUE(writeFile(storage + "/" + taken, "taken: " + taken));
        before[taken] = "taken: " + taken;
    }
    std::vector<std::string> set = {given.name};
    set.insert(set.end(), given.laterVolumes.begin(), given.laterVolumes.end());
    for (const std::string& part : set)
        ASSERT_TRUE(writeFile(folder / part, "part: " + part));

    const std::optional<std::string> filed =
        fileIntoStorage(folder.path(), storage, given.name, given.laterVolumes, fewNumbers);

    ASSERT_TRUE(filed.has_value());
    if (given.drawn)
        EXPECT_TRUE(std::regex_match(*filed, std::regex(given.filedAs))) << *filed;
    else
        EXPECT_EQ(*filed, given.filedAs);
    for (const auto& [name, bytes] : before)
        EXPECT_EQ(readFile(storage + "/" + name), bytes) << name;
    EXPECT_EQ(readFile(storage + "/" + *filed), "part: " + given.name);
    // The later volumes carry the same number as the first.
    std::smatch numbered;
    const unsigned number = std::regex_search(*filed, numbered, std::regex(R"(\((\d+)\))"))
                                ? static_cast<unsigned>(std::stoul(numbered[1].str()))
                                : 0;
    for (const std::string& volume : given.laterVolumes) {
        EXPECT_FALSE(pathExists(folder / volume)) << volume;
        const std::string volumeFiled = number == 0 ? volume : common::numberedName(volume, number);
        EXPECT_EQ(readFile(storage + "/" + volumeFiled), "part: " + volume) << volumeFiled;
    }
    EXPECT_FALSE(pathExists(folder / given.name));
}

INSTANTIATE_TEST_SUITE_P(Cases, ArchiveFiling,
                         testing::Values(FilingCase{"FreeName", {}, "x.zip", {}, "x.zip"},
                                         FilingCase{"FirstFreeNumber", {"x.zip", "x(1).zip"}, "x.zip", {}, "x(2).zip"},
                                         FilingCase{"ANumberFreeForEveryVolume",
                                                    {"x.part1.rar", "x.part2(1).rar"},
                                                    "x.part1.rar",
                                                    {"x.part2.rar"},
                                                    "x.part1(2).rar"},
                                         // What an archive can do by extracting x(1).zip … into storage: no counted
                                         // number is left, and the archive would stay in the folder, extracted again by
                                         // the next session.
                                         FilingCase{"EveryCountedNumberTaken",
                                                    {"x.zip", "x(1).zip", "x(2).zip", "x(3).zip"},
                                                    "x.zip",
                                                    {},
                                                    R"(x\(([4-9]|[1-9][0-9]+)\)\.zip)",
                                                    true},
                                         FilingCase{"EveryCountedNumberTakenForOneVolume",
                                                    {"x.z01", "x(1).z01", "x(2).z01", "x(3).z01"},
                                                    "x.z01",
                                                    {"x.zip"},
                                                    R"(x\(([4-9]|[1-9][0-9]+)\)\.z01)",
                                                    true}),
                         [](const testing::TestParamInfo<FilingCase>& info) { return std::string(info.param.title); });

}  // namespace

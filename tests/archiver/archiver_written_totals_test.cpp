// Asked through its environment (AUTOEXTRACT_WRITTEN_TOTALS=1), the archiver tells what it wrote on
// a line of its own, before the cause line, however the run ends; not asked, it adds nothing, and a
// clean run keeps standard error quiet. The command line is the same either way.

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

#include "archiver_test_support.h"
#include "common/archiver_contract.h"

namespace {

using namespace archiver_test;
using common::FailureCause;

struct TotalsCase {
    const char* title;
    // Makes the archive a.zip in the folder.
    std::function<void(const fs::path& folder)> make;
    // The reserve the run keeps free (AUTOEXTRACT_ARCHIVER_SPACE_RESERVE); "" for the default.
    std::string reserve;
    int exitCode;
    common::WrittenTotals totals;
    FailureCause cause;
};

// Google Test finds this PrintTo by argument-dependent lookup and uses it to name a failing
// parameter, so reports show only the title rather than the raw bytes of the struct and its
// std::function.
void PrintTo(const TotalsCase& c, std::ostream* out)
{
    *out << c.title;
}

// Runs the archiver through /bin/sh so the variables are set for that one process only. In "-c
// VARS exec "$0" "$@"", $0 receives archiverPath() and "$@" the arguments, so the arguments pass
// through unchanged. exec replaces the shell, so the exit code and standard error are the
// archiver's own.
RunResult extractWithTotals(const fs::path& folder, const std::string& reserve)
{
    const std::vector<std::string> arguments = {"x", "-ibck", "-or", "-er", "a.zip", "out/"};
    // The reserve variable is appended only when the case gives one. An empty string leaves the
    // archiver's default reserve in force.
    const std::string variables = std::string(common::writtenTotalsRequest) +
                                  (reserve.empty() ? "" : " AUTOEXTRACT_ARCHIVER_SPACE_RESERVE=" + reserve);
    std::vector<std::string> shell = {"-c", variables + " exec \"$0\" \"$@\"", archiverPath()};
    // These are the same arguments NotAskedForNothingIsSaid passes, so the environment is the only
    // difference between the two runs.
    shell.insert(shell.end(), arguments.begin(), arguments.end());
    return runProgram("/bin/sh", shell, folder);
}

class ArchiverWrittenTotals : public ::testing::TestWithParam<TotalsCase> {};

// The expected tail is the written-totals line, followed by the cause line unless the cause is
// none. Standard error must end with exactly that text, so the totals line comes last on a clean
// run and directly before the cause line on a failed one.
TEST_P(ArchiverWrittenTotals, ComeBeforeTheCauseLine)
{
    TemporaryFolder work;
    GetParam().make(work.path());

    const RunResult result = extractWithTotals(work.path(), GetParam().reserve);

    EXPECT_EQ(result.exitCode, GetParam().exitCode) << result.standardError;
    std::string closing = common::writtenLine(GetParam().totals);
    if (GetParam().cause != FailureCause::none)
        closing += common::causeLine(GetParam().cause);
    const std::string& said = result.standardError;
    // Without this guard, said.size() - closing.size() would wrap around, and substr would throw
    // instead of failing the test.
    ASSERT_GE(said.size(), closing.size()) << said;
    EXPECT_EQ(said.substr(said.size() - closing.size()), closing) << said;
    // This parses the totals back out of the output, so the numbers are checked as values and not
    // only as text.
    EXPECT_EQ(common::lastWrittenTotals(said), GetParam().totals) << said;
}

// The last argument names each instance after its title, so titles must be unique and usable as
// test names.
INSTANTIATE_TEST_SUITE_P(
    Table, ArchiverWrittenTotals,
    ::testing::Values(TotalsCase{"Extracted",
                                 [](const fs::path& folder) {
                                     // Two files of 100 and 50 bytes, which is where the expected
                                     // {2, 150} comes from.
                                     writeArchive(
                                         folder / "a.zip", "zip", "",
                                         {file("a.txt", std::string(100, 'a')), file("b.txt", std::string(50, 'b'))});
                                 },
                                 "",
                                 0,
                                 {2, 150},
                                 FailureCause::none},
                      TotalsCase{"NotAnArchive",
                                 [](const fs::path& folder) { writeFile(folder / "a.zip", "plain text"); },
                                 "",
                                 2,
                                 {0, 0},
                                 FailureCause::unsupportedFormat},
                      // Stopped before the first byte: nothing kept, nothing written.
                      TotalsCase{"NoRoomAboveTheReserve",
                                 [](const fs::path& folder) {
                                     // The reserve of 18000000000000000000 bytes still fits in an
                                     // unsigned 64-bit value but exceeds any free space, so the
                                     // run stops with exit code 5 before writing anything.
                                     writeArchive(folder / "a.zip", "zip", "", {file("a.txt", std::string(4096, 'a'))});
                                 },
                                 "18000000000000000000",
                                 5,
                                 {0, 0},
                                 FailureCause::diskFull}),
    [](const ::testing::TestParamInfo<TotalsCase>& info) { return info.param.title; });

// The same command without the totals request: a clean run must leave standard error completely
// empty.
TEST(ArchiverWrittenTotals, NotAskedForNothingIsSaid)
{
    TemporaryFolder work;
    writeArchive(work / "a.zip", "zip", "", {file("a.txt", "a")});

    const RunResult result = runArchiver({"x", "-ibck", "-or", "-er", "a.zip", "out/"}, work.path());

    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardError, "");
}

}  // namespace

// What the writer refuses or tones down whatever an archive asks: links whose meaning could later
// change to a place outside the destination, modes that open files to everyone, names that would
// drive the terminal; and what it never takes for its own: folders that only look like a staging
// folder. Also the names -or gives when many entries share one.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

#include "archiver_test_support.h"

namespace {

using namespace archiver_test;

// Every extraction made through extractInto runs with these same switches, so the link tests and
// the collision test see identical writer settings.
const std::vector<std::string> watchedFolderSwitches = {"x", "-ibck", "-or", "-er"};

// Copies the shared switches, then appends the archive and the destination with a trailing "/", as
// in the other calls, and runs in the current folder, which works because TemporaryFolder paths
// are absolute.
RunResult extractInto(const fs::path& archive, const fs::path& destination)
{
    std::vector<std::string> arguments = watchedFolderSwitches;
    arguments.push_back(archive.string());
    arguments.push_back(destination.string() + "/");
    return runArchiver(arguments);
}

// The path p leads to once every link on it is followed; for a link whose target is missing, the
// place the target would be.
std::string resolvedPlace(const fs::path& p)
{
    // realpath with a null buffer allocates the result, which must go back through free; it fails
    // when any part of the path is missing, as for a dangling link, and then the fallbacks below
    // apply.
    if (char* real = ::realpath(p.c_str(), nullptr)) {
        const std::string result = real;
        ::free(real);
        return result;
    }
    std::error_code error;
    // For a link whose target is missing, the target is joined to the link's own folder and
    // normalised as far as it exists: dest/l -> not-there/z gives dest/not-there/z, while an
    // absolute target such as /etc/passwd replaces the whole path when joined.
    if (fs::is_symlink(fs::symlink_status(p, error)))
        return fs::weakly_canonical(p.parent_path() / fs::read_symlink(p, error), error).string();
    // A path that is not itself a link but runs through a missing folder is normalised lexically
    // past the last part that exists.
    return fs::weakly_canonical(p, error).string();
}

// Every path below destination whose place, links followed, is outside it.
std::vector<std::string> pathsLeadingOut(const fs::path& destination)
{
    // The trailing "/" keeps a sibling such as dest2 from passing the prefix test for dest.
    const std::string inside = fs::canonical(destination).string() + "/";
    std::vector<std::string> out;
    for (std::string entry : listTree(destination)) {
        // listTree writes links as "name -> target"; only the name part is a path to resolve.
        if (const std::size_t arrow = entry.find(" -> "); arrow != std::string::npos)
            entry.resize(arrow);
        const std::string place = resolvedPlace(destination / entry);
        // The first test lets a link resolving to the destination itself (a link to ".") count as
        // inside; the second is a prefix test on the canonical destination.
        if (place + "/" != inside && place.rfind(inside, 0) != 0)
            out.push_back(entry + " leads to " + place);
    }
    return out;
}

TEST(ArchiverLinks, LaterArchivesCannotTurnAnEarlierLinkOutward)
{
    TemporaryFolder work;
    fs::create_directory(work / "dest");
    // Inside the destination while b..g are folders or missing; once each is a link to ".", the
    // six ".." climb out of the destination.
    writeArchive(work / "first.zip", "zip", "",
                 {file("readme.txt", "r"), symbolicLink("passwd", "b/c/d/e/f/g/../../../../../../etc/passwd")});
    std::vector<ArchiveItem> dots;
    for (const char* name : {"b", "c", "d", "e", "f", "g"})
        dots.push_back(symbolicLink(name, "."));
    writeArchive(work / "second.zip", "zip", "", dots);

    // The link's target climbs with "..", so the first run refuses it, exits 1 and names it, while
    // readme.txt is still written.
    const RunResult first = extractInto(work / "first.zip", work / "dest");
    EXPECT_EQ(first.exitCode, 1) << first.standardError;
    EXPECT_NE(first.standardError.find("\"passwd\""), std::string::npos) << first.standardError;
    const RunResult second = extractInto(work / "second.zip", work / "dest");
    EXPECT_EQ(second.exitCode, 0) << second.standardError;

    // symlink_status checks the link itself, so even a dangling passwd link would count as
    // existing here.
    EXPECT_FALSE(fs::exists(fs::symlink_status(work / "dest/passwd")));
    EXPECT_EQ(listTree(work / "dest"),
              (std::vector<std::string>{"b -> .", "c -> .", "d -> .", "e -> .", "f -> .", "g -> .", "readme.txt"}));
    // The six "." links must all resolve to the destination, and no path below it may lead out
    // after both runs.
    EXPECT_EQ(pathsLeadingOut(work / "dest"), std::vector<std::string>{});
}

// made is whether link l is expected to be created; destinationLinks are created in the
// destination before extraction and must still be there afterwards.
struct LinkTargetCase {
    std::string label;
    std::string target;
    bool made;
    std::vector<std::pair<std::string, std::string>> destinationLinks;  // name, target: there before
};

std::string linkTargetName(const ::testing::TestParamInfo<LinkTargetCase>& info)
{
    return info.param.label;
}

class ArchiverLinkTargets : public ::testing::TestWithParam<LinkTargetCase> {};

// The archive always holds folder x with file y and link l, so a target can point down into x or
// climb out of it.
TEST_P(ArchiverLinkTargets, OnlyLinksThatLeadDownwardAreMade)
{
    const LinkTargetCase& c = GetParam();
    TemporaryFolder work;
    fs::create_directory(work / "dest");
    std::vector<std::string> before;
    for (const auto& [name, target] : c.destinationLinks) {
        fs::create_symlink(target, work / "dest" / name);
        // Links already there are part of the expected listing in the form listTree gives them.
        before.push_back(name + " -> " + target);
    }
    writeArchive(work / "a.zip", "zip", "", {folder("x"), file("x/y", "y"), symbolicLink("l", c.target)});

    const RunResult result = extractInto(work / "a.zip", work / "dest");

    std::vector<std::string> expected = before;
    expected.insert(expected.end(), {"x/", "x/y"});
    if (c.made) {
        EXPECT_EQ(result.exitCode, 0) << result.standardError;
        expected.push_back("l -> " + c.target);
    } else {
        EXPECT_EQ(result.exitCode, 1) << result.standardError;
        EXPECT_NE(result.standardError.find("\"l\""), std::string::npos) << result.standardError;
    }
    // listTree returns its paths sorted, so the expected list is sorted to match.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listTree(work / "dest"), expected);
}

// A target is refused when ".." follows a file or a destination link (x/y/../y, in/../x/y), and
// when it passes through a destination link whose own target is absolute or uses ".." (up -> ..,
// abs -> /etc, back -> ../dest/x), even one that leads back inside; a plain link such as in -> x
// is followed.
INSTANTIATE_TEST_SUITE_P(
    Table, ArchiverLinkTargets,
    ::testing::Values(LinkTargetCase{"Absolute", "/etc/passwd", false, {}}, LinkTargetCase{"Parent", "..", false, {}},
                      LinkTargetCase{"DownAndBackUp", "x/../x/y", true, {}},
                      LinkTargetCase{"ParentAtTheEnd", "x/..", true, {}},
                      LinkTargetCase{"UpOutOfAFile", "x/y/../y", false, {}},
                      LinkTargetCase{"UpOutOfADestinationLink", "in/../x/y", false, {{"in", "x"}}},
                      LinkTargetCase{"DotSlash", "./x", true, {}}, LinkTargetCase{"Plain", "x/y", true, {}},
                      LinkTargetCase{"Dangling", "not-there/z", true, {}},
                      LinkTargetCase{"ThroughADestinationLinkWithParent", "up/x/y", false, {{"up", ".."}}},
                      LinkTargetCase{"ThroughAnAbsoluteDestinationLink", "abs/passwd", false, {{"abs", "/etc"}}},
                      LinkTargetCase{"ThroughADestinationLinkThatComesBack", "back/y", false, {{"back", "../dest/x"}}},
                      LinkTargetCase{"ThroughAPlainDestinationLink", "in/y", true, {{"in", "x"}}}),
    linkTargetName);

// Numbers are counted per folder and skip names in use: the archive's first same.txt gets same(2),
// because same(1) exists, and the second gets same(4). The archived same(5).txt then takes its own
// name, so later copies get same(6), same(7) and same(8), while d/same.txt copies get d/same(1)
// and d/same(2).
TEST(ArchiverRenameOnCollision, ManyEntriesOfOneNameGetTheFirstFreeNumbers)
{
    TemporaryFolder work;
    fs::create_directories(work / "dest/d");
    for (const char* name : {"same.txt", "same(1).txt", "same(3).txt", "d/same.txt"})
        writeFile(work / "dest" / name, "there before");
    writeArchive(work / "a.zip", "zip", "",
                 {file("same.txt", "1"), file("same.txt", "2"), file("d/same.txt", "d1"), file("same(5).txt", "five"),
                  file("same.txt", "3"), file("d/same.txt", "d2"), file("same.txt", "4"), file("other.txt", "o"),
                  file("same.txt", "5")});

    const RunResult result = extractInto(work / "a.zip", work / "dest");

    ASSERT_EQ(result.exitCode, 0) << result.standardError;
    EXPECT_EQ(listTree(work / "dest"),
              (std::vector<std::string>{"d/", "d/same(1).txt", "d/same(2).txt", "d/same.txt", "other.txt",
                                        "same(1).txt", "same(2).txt", "same(3).txt", "same(4).txt", "same(5).txt",
                                        "same(6).txt", "same(7).txt", "same(8).txt", "same.txt"}));
    // Files that were there before keep their contents; each numbered name holds the copy that was
    // placed in that order.
    const std::vector<std::pair<std::string, std::string>> contents = {
        {"same(2).txt", "1"},    {"same(4).txt", "2"},    {"same(5).txt", "five"},
        {"same(6).txt", "3"},    {"same(7).txt", "4"},    {"same(8).txt", "5"},
        {"d/same(1).txt", "d1"}, {"d/same(2).txt", "d2"}, {"same.txt", "there before"}};
    for (const auto& [name, data] : contents)
        EXPECT_EQ(readFile(work / "dest" / name), data) << name;
}

// Modes from the archive pass through the umask the archiver runs with; the owner keeps read and
// write (and entering folders); no set-ID or sticky bit is made.
struct ModeCase {
    // In the table rows, the owner's read and write (and enter for folders) are added before the
    // umask: GroupOnly 070 becomes 670 and then 650 under 022. OwnerReadOnly 0400 becomes 0600,
    // and ReadOnlyFolder 0555 becomes 0755.
    std::string label;
    std::string name;       // a folder when it ends in "/"
    std::uint32_t zipMode;  // the Unix mode stored in the zip, type bits included; 0: a Windows entry
    mode_t under022;
    mode_t under077;
};

std::string modeName(const ::testing::TestParamInfo<ModeCase>& info)
{
    return info.param.label;
}

// The shell sets the umask, then execs the archiver ($0) with the remaining arguments ("$@");
// because of exec, the exit code and signal are the archiver's own. The umask text is spliced into
// the script unquoted, so only fixed octal values are passed here.
RunResult runArchiverWithUmask(const std::string& umask, const std::vector<std::string>& arguments,
                               const fs::path& workingFolder)
{
    std::vector<std::string> shellArguments = {"-c", "umask " + umask + "; exec \"$0\" \"$@\"", archiverPath()};
    shellArguments.insert(shellArguments.end(), arguments.begin(), arguments.end());
    return runProgram("/bin/sh", shellArguments, workingFolder);
}

class ArchiverModes : public ::testing::TestWithParam<ModeCase> {};

TEST_P(ArchiverModes, PassThroughTheUmask)
{
    const ModeCase& c = GetParam();
    TemporaryFolder work;
    const bool isFolder = c.name.back() == '/';
    HandZipEntry entry = c.zipMode == 0 ? (isFolder ? windowsFolder(c.name) : windowsFile(c.name, "data"))
                                        : unixFile(c.name, isFolder ? "" : "data", c.zipMode);
    writeHandZip(work / "modes.zip", {entry});
    // A name ending in "/" marks a folder; the trailing "/" is dropped to get the path that lstat
    // checks.
    const std::string placed = isFolder ? c.name.substr(0, c.name.size() - 1) : c.name;
    // The same zip is extracted twice, into out022 and out077, one run per umask.
    for (const auto& [umask, expected] : {std::pair<std::string, mode_t>{"022", c.under022}, {"077", c.under077}}) {
        SCOPED_TRACE("umask " + umask);
        const fs::path out = work / ("out" + umask);
        const RunResult result =
            runArchiverWithUmask(umask, {"x", "-or", "modes.zip", out.string() + "/"}, work.path());
        ASSERT_EQ(result.exitCode, 0) << result.standardError;
        struct stat status {};
        // lstat does not follow links, so the check sees exactly the entry the writer made.
        ASSERT_EQ(::lstat((out / placed).c_str(), &status), 0);
        EXPECT_EQ(S_ISDIR(status.st_mode), isFolder);
        // Masking with 07777 keeps the set-ID and sticky bits, so the SetUserId and sticky-folder
        // rows show that those bits are dropped.
        EXPECT_EQ(status.st_mode & 07777, expected) << std::oct << (status.st_mode & 07777);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ArchiverModes,
                         ::testing::Values(ModeCase{"WorldWritableFile", "f", 0100777, 0755, 0700},
                                           ModeCase{"EveryoneReadsAndWrites", "f", 0100666, 0644, 0600},
                                           ModeCase{"Ordinary", "f", 0100644, 0644, 0600},
                                           ModeCase{"OthersOnly", "f", 0100604, 0604, 0600},
                                           ModeCase{"GroupOnly", "f", 0100070, 0650, 0600},
                                           ModeCase{"OwnerReadOnly", "f", 0100400, 0600, 0600},
                                           ModeCase{"SetUserId", "f", 0104777, 0755, 0700},
                                           ModeCase{"StickyWorldWritableFolder", "d/", 0041777, 0755, 0700},
                                           ModeCase{"WorldWritableFolder", "d/", 0040777, 0755, 0700},
                                           ModeCase{"ReadOnlyFolder", "d/", 0040555, 0755, 0700},
                                           ModeCase{"GroupFolder", "d/", 0040750, 0750, 0700},
                                           ModeCase{"WindowsFile", "f", 0, 0644, 0600},
                                           ModeCase{"WindowsFolder", "d/", 0, 0755, 0700}),
                         modeName);

TEST(ArchiverMessages, ControlCharactersInNamesAreEscaped)
{
    TemporaryFolder work;
    // Devices are skipped with a warning that names them.
    HandZipEntry retitle = unixFile("a\x1b]0;owned\x07name", "", 0020644);
    // The literal is split because a \x escape takes every following hex digit, and \x9b2 would
    // become one escape.
    HandZipEntry c1 = unixFile("b\xc2\x9b"
                               "2J\x7f\xe5\x90\x8d",
                               "", 0020644);
    c1.flags = 0x0800;
    HandZipEntry newline = unixFile("c\nforged: line", "", 0020644);
    writeHandZip(work / "names.zip", {retitle, c1, newline, unixFile("fine.txt", "f", 0100644)});

    const RunResult result = runArchiver({"x", "-or", "names.zip", "out/"}, work.path());

    EXPECT_EQ(result.exitCode, 1) << result.standardError;
    const std::string& text = result.standardError;
    EXPECT_NE(text.find("\"a\\x1b]0;owned\\x07name\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"b\\u009b2J\\x7f\xe5\x90\x8d\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"c\\x0aforged: line\""), std::string::npos) << text;
    // Exactly three lines, one warning per device, show that the newline inside a name did not
    // split a message.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3) << text;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const unsigned char byte = static_cast<unsigned char>(text[at]);
        EXPECT_TRUE((byte >= 0x20 && byte != 0x7f) || byte == '\n') << "a raw control byte at " << at;
        // A C1 control is encoded in UTF-8 as c2 80 to c2 9f, so any raw c2 must be followed by a
        // byte above 0x9f.
        if (byte == 0xc2 && at + 1 < text.size()) {
            EXPECT_GT(static_cast<unsigned char>(text[at + 1]), 0x9f) << "a raw C1 control at " << at;
        }
    }
    EXPECT_EQ(readFile(work / "out/fine.txt"), "f");
}

void makeOld(const fs::path& folder)
{
    // UTIME_OMIT leaves the access time alone; the modification time is set two hours back, on the
    // folder itself rather than through a link. Failure is ignored.
    const timespec times[2] = {{0, UTIME_OMIT}, {std::time(nullptr) - 7200, 0}};
    ::utimensat(AT_FDCWD, folder.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

TEST(ArchiverStaging, FoldersThatOnlyLookLikeStagingSurvive)
{
    TemporaryFolder work;
    // The user's own folder of that name.
    fs::create_directories(work / "dest/.autoextract-staging-123/sub");
    writeFile(work / "dest/.autoextract-staging-123/notes.txt", "mine");
    writeFile(work / "dest/.autoextract-staging-123/sub/more.txt", "mine too");
    // Folders an archive makes, one with an attempt at a run's mark ("\" is a separator in names).
    writeArchive(work / "first.zip", "zip", "",
                 {file(".autoextract-staging-999999999/inside.txt", "from an archive"),
                  file(".autoextract-staging-77/.autoextract\\staging-mark", "autoextract staging 0 0\n"),
                  file(".autoextract-staging-77/.autoextract-staging-mark", "autoextract staging 0 0\n")});
    const RunResult first = extractInto(work / "first.zip", work / "dest");
    ASSERT_EQ(first.exitCode, 0) << first.standardError;
    // This listing is taken before makeOld, which changes only times, so it is what the second run
    // must leave in place.
    const std::vector<std::string> made = listTree(work / "dest");
    for (const char* folder : {".autoextract-staging-123", ".autoextract-staging-999999999", ".autoextract-staging-77"})
        makeOld(work / "dest" / folder);
    writeArchive(work / "second.zip", "zip", "", {file("later.txt", "later")});

    const RunResult second = extractInto(work / "second.zip", work / "dest");

    ASSERT_EQ(second.exitCode, 0) << second.standardError;
    // The second run adds only later.txt; the user's folder, the archive-made folders and the mark
    // files inside them all stay.
    std::vector<std::string> expected = made;
    expected.push_back("later.txt");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listTree(work / "dest"), expected);
    EXPECT_EQ(readFile(work / "dest/.autoextract-staging-123/sub/more.txt"), "mine too");
    EXPECT_EQ(readFile(work / "dest/.autoextract-staging-999999999/inside.txt"), "from an archive");
}

}  // namespace

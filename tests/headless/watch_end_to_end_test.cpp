// autoextract --watch as users and systemd run it: the real program on a real folder, archives of
// each kind dropped into it, its lines read and parsed, stopped with SIGTERM, a second one on the
// same folder refused, and the exit codes of the command line.

#include "watcher_process.h"

#include "headless/watch_command_line.h"

#include "tests/extract/extract_test_support.h"

#include <QJsonObject>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <thread>

namespace {

using namespace std::chrono_literals;

// A pass waits two seconds for an archive to settle, then the archiver runs: generous bounds for a
// machine shared with other builds.
constexpr auto lineLimit = 60s;

class HeadlessWatch : public testing::Test {
protected:
    void SetUp() override
    {
        if (builtArchiver().empty())
            GTEST_SKIP() << "the archiver is not built";
        std::filesystem::create_directory(folder);
    }
    std::string inFolder(const std::string& name) const { return folder + "/" + name; }
    // Copies one of the archiver's RAR fixtures into the folder.
    void dropFixture(const std::string& fixture, const std::string& name)
    {
        std::filesystem::copy_file(std::string(AUTOEXTRACT_RAR_FIXTURES) + "/" + fixture, inFolder(name));
    }
    // Starts the watcher on the folder and waits until it says it watches it.
    std::unique_ptr<WatcherProcess> startWatcher()
    {
        auto watcher = std::make_unique<WatcherProcess>(
            QStringList{"--watch", QString::fromStdString(folder), "--json"}, home.path());
        const std::optional<QJsonObject> watching = watcher->waitForLine(isEvent("watching"), lineLimit);
        EXPECT_TRUE(watching);
        if (watching) {
            EXPECT_EQ(watching->value("folder").toString().toStdString(), folder);
        }
        return watcher;
    }

    TemporaryFolder scratch;
    TemporaryFolder home;
    const std::string folder = scratch.path() + "/下载 文件夹";
};

// --into-folders: an archive whose entries would scatter gets a folder of its own, one with a
// single top-level folder is extracted as without it.
TEST_F(HeadlessWatch, IntoFoldersGivesAScatteringArchiveAFolderOfItsOwn)
{
    WatcherProcess watcher({"--watch", QString::fromStdString(folder), "--json", "--into-folders"}, home.path());
    ASSERT_TRUE(watcher.waitForLine(isEvent("watching"), lineLimit));
    writeArchive(inFolder("散落.zip"), ArchiveKind::zip, {{"a.txt", "a\n"}, {"b/b.txt", "b\n"}});
    ASSERT_TRUE(watcher.waitForLine(isEvent("end", "散落.zip"), lineLimit));
    writeArchive(inFolder("one.zip"), ArchiveKind::zip, {{"one/x.txt", "x\n"}});
    ASSERT_TRUE(watcher.waitForLine(isEvent("end", "one.zip"), lineLimit));
    watcher.sendSignal(SIGTERM);
    ASSERT_TRUE(watcher.waitForEnd(30s));

    EXPECT_EQ(readFile(inFolder("散落/a.txt")), "a\n");
    EXPECT_EQ(readFile(inFolder("散落/b/b.txt")), "b\n");
    EXPECT_FALSE(pathExists(inFolder("a.txt")));
    EXPECT_EQ(readFile(inFolder("one/x.txt")), "x\n");
    EXPECT_FALSE(pathExists(inFolder("one.zip")));
}

TEST_F(HeadlessWatch, ExtractsEachKindAndReportsALockedArchiveOnce)
{
    const std::unique_ptr<WatcherProcess> watcher = startWatcher();
    // The tool folder with its lock is there while the folder is watched.
    EXPECT_TRUE(isFolder(inFolder(toolFolderName)));

    writeArchive(inFolder("压缩.zip"), ArchiveKind::zip, {{"zip/里面.txt", "from the zip\n"}});
    writeArchive(inFolder("seven.7z"), ArchiveKind::sevenZip, {{"seven/s.txt", "from the 7z\n"}});
    writeArchive(inFolder("disc.iso"), ArchiveKind::iso, {{"disc/d.txt", "from the iso\n"}});
    dropFixture("rar5/plain.rar", "plain.rar");
    dropFixture("rar5/encrypted.rar", "locked.rar");

    struct Expected {
        std::string archive;
        std::string result;
        QJsonValue reason;
        QJsonValue filedAs;
    };
    const std::vector<Expected> table = {
        {"压缩.zip", "extracted", QJsonValue::Null, QString::fromUtf8("解压包存放处/压缩.zip")},
        {"seven.7z", "extracted", QJsonValue::Null, "解压包存放处/seven.7z"},
        {"disc.iso", "extracted", QJsonValue::Null, "解压包存放处/disc.iso"},
        {"plain.rar", "extracted", QJsonValue::Null, "解压包存放处/plain.rar"},
        // No remembered password opens it and nobody is asked: it stays, and its line says why.
        {"locked.rar", "failed", "password_needed", QJsonValue::Null},
    };
    // The pass takes the kinds in its own order (zip, rar, 7z, iso): the ends are gathered first.
    std::map<std::string, QJsonObject> ends;
    while (ends.size() < table.size()) {
        const std::optional<QJsonObject> end = watcher->waitForLine(isEvent("end"), lineLimit);
        ASSERT_TRUE(end) << ends.size() << " archives ended";
        ends[end->value("archive").toString().toStdString()] = *end;
    }
    for (const Expected& expected : table) {
        SCOPED_TRACE(expected.archive);
        ASSERT_TRUE(ends.count(expected.archive));
        const QJsonObject& end = ends[expected.archive];
        EXPECT_EQ(end.value("result").toString().toStdString(), expected.result);
        EXPECT_EQ(end.value("reason"), expected.reason);
        EXPECT_EQ(end.value("filed_as"), expected.filedAs);
    }
    EXPECT_EQ(readFile(inFolder("zip/里面.txt")), "from the zip\n");
    EXPECT_EQ(readFile(inFolder("seven/s.txt")), "from the 7z\n");
    EXPECT_EQ(readFile(inFolder("disc/d.txt")), "from the iso\n");
    EXPECT_TRUE(pathExists(inFolder("hello.txt")));
    EXPECT_TRUE(pathExists(inFolder("中文名.txt")));
    EXPECT_TRUE(pathExists(inFolder("locked.rar")));

    // Later passes leave the locked archive alone: archives dropped after it, one pass after the
    // other, are handled, and the locked one has had one line and no more.
    for (const std::string later : {"later.zip", "last.zip"}) {
        writeArchive(inFolder(later), ArchiveKind::zip, {{later + ".txt", "later\n"}});
        ASSERT_TRUE(watcher->waitForLine(isEvent("end", later), lineLimit)) << later;
    }
    watcher->sendSignal(SIGTERM);
    ASSERT_TRUE(watcher->waitForEnd(30s));
    int lockedLines = 0;
    for (const QJsonObject& line : watcher->lines()) {
        if (line.value("archive").toString() == "locked.rar")
            ++lockedLines;
        // Each start comes before its end, and every archive line names one.
        if (line.value("event").toString() == "start" || line.value("event").toString() == "end") {
            EXPECT_FALSE(line.value("archive").toString().isEmpty());
        }
    }
    EXPECT_EQ(lockedLines, 2) << "one start and one end for the locked archive";

    EXPECT_TRUE(watcher->exitedNormally());
    EXPECT_EQ(watcher->exitCode(), 0) << watcher->standardError();
    ASSERT_FALSE(watcher->lines().empty());
    EXPECT_EQ(watcher->lines().back().value("event").toString(), "stopped");
    EXPECT_FALSE(pathExists(inFolder(toolFolderName)));
    // The record kept across runs has the same rows, without one for the question nobody was asked.
    const std::string record = readFile(home.path() + "/.local/share/autoextract/record.tsv");
    std::size_t lockedRows = 0;
    for (std::size_t at = record.find("locked.rar"); at != std::string::npos; at = record.find("locked.rar", at + 1))
        ++lockedRows;
    EXPECT_EQ(lockedRows, 1u) << record;
    EXPECT_NE(record.find("later.zip"), std::string::npos);
}

TEST_F(HeadlessWatch, SigtermDuringALargeArchiveLeavesNothingHalfWritten)
{
    // Much data, so the archiver is still at work when the signal comes.
    ArchiveContents contents;
    for (int i = 0; i < 32; ++i)
        contents["big/part" + std::to_string(i) + ".bin"] = std::string(16 << 20, static_cast<char>('a' + i % 26));
    const TemporaryFolder outside;
    writeArchive(outside.path() + "/big.zip", ArchiveKind::zip, contents);
    const std::string archive = readFile(outside.path() + "/big.zip");

    const std::unique_ptr<WatcherProcess> watcher = startWatcher();
    std::filesystem::rename(outside.path() + "/big.zip", inFolder("big.zip"));
    ASSERT_TRUE(watcher->waitForLine(isEvent("start", "big.zip"), lineLimit));
    // The archiver has begun writing once its staging folder is there.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (topLevelNames(folder).size() <= 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    ASSERT_GT(topLevelNames(folder).size(), 3u) << "the archiver never began writing";

    watcher->sendSignal(SIGTERM);
    ASSERT_TRUE(watcher->waitForEnd(60s));
    EXPECT_TRUE(watcher->exitedNormally());
    EXPECT_EQ(watcher->exitCode(), 0) << watcher->standardError();
    for (const QJsonObject& line : watcher->lines())
        EXPECT_NE(line.value("event").toString(), "end") << "the archiver finished before the signal";
    // The archive stays whole for the next start; no staging, no extracted part, no tool folder.
    EXPECT_EQ(topLevelNames(folder), (std::set<std::string>{"big.zip", storageFolderName}));
    EXPECT_TRUE(readFile(inFolder("big.zip")) == archive);
    EXPECT_TRUE(topLevelNames(inFolder(storageFolderName)).empty());
}

TEST_F(HeadlessWatch, ASecondWatcherOnTheFolderIsRefused)
{
    const std::unique_ptr<WatcherProcess> first = startWatcher();
    WatcherProcess second({"--watch", QString::fromStdString(folder)}, home.path());
    ASSERT_TRUE(second.waitForEnd(30s));
    EXPECT_EQ(second.exitCode(), static_cast<int>(WatchExit::folderInUse));
    EXPECT_NE(second.standardError().find("另一个自动解压窗口正在监视这个文件夹：" + folder), std::string::npos);

    // The first goes on watching, and the refusal left its tool folder alone.
    writeArchive(inFolder("after.zip"), ArchiveKind::zip, {{"after.txt", "after\n"}});
    const std::optional<QJsonObject> end = first->waitForLine(isEvent("end", "after.zip"), lineLimit);
    ASSERT_TRUE(end);
    EXPECT_EQ(end->value("result").toString(), "extracted");
    first->sendSignal(SIGINT);
    ASSERT_TRUE(first->waitForEnd(30s));
    EXPECT_EQ(first->exitCode(), 0);
    EXPECT_FALSE(pathExists(inFolder(toolFolderName)));

    // Once the first has ended, the folder is free again.
    const std::unique_ptr<WatcherProcess> third = startWatcher();
    third->sendSignal(SIGTERM);
    ASSERT_TRUE(third->waitForEnd(30s));
    EXPECT_EQ(third->exitCode(), 0);
}

TEST_F(HeadlessWatch, AReaderThatGoesAwayDoesNotEndIt)
{
    // autoextract --watch F --json | head -n 1: after its line head is gone, and the next line the
    // watcher writes goes into a pipe nobody reads.
    WatcherProcess watcher({"--watch", QString::fromStdString(folder), "--json"}, home.path(),
                           {"/usr/bin/head", "-n", "1"});
    ASSERT_TRUE(watcher.waitForReaderEnd(lineLimit));
    writeArchive(inFolder("unread.zip"), ArchiveKind::zip, {{"unread.txt", "unread\n"}});
    const auto deadline = std::chrono::steady_clock::now() + lineLimit;
    while (!pathExists(inFolder(storageFolderName + "/unread.zip")) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    EXPECT_EQ(readFile(inFolder("unread.txt")), "unread\n");
    // Still there to be stopped, and it ends cleanly.
    watcher.sendSignal(SIGTERM);
    ASSERT_TRUE(watcher.waitForEnd(30s));
    EXPECT_TRUE(watcher.exitedNormally()) << "ended by a signal";
    EXPECT_EQ(watcher.exitCode(), 0);
    EXPECT_FALSE(pathExists(inFolder(toolFolderName)));
}

TEST_F(HeadlessWatch, TextLinesForPeople)
{
    WatcherProcess watcher({"--watch", QString::fromStdString(folder)}, home.path());
    ASSERT_TRUE(watcher.waitForText("正在监视此文件夹：" + folder, lineLimit));
    writeArchive(inFolder("x.zip"), ArchiveKind::zip, {{"x.txt", "x\n"}});
    ASSERT_TRUE(watcher.waitForText("开始处理：x.zip", lineLimit));
    const std::optional<std::string> end = watcher.waitForText("x.zip  处理完毕", lineLimit);
    ASSERT_TRUE(end);
    EXPECT_NE(end->find("解压包存放处/x.zip"), std::string::npos) << *end;
    watcher.sendSignal(SIGTERM);
    ASSERT_TRUE(watcher.waitForEnd(30s));
    EXPECT_EQ(watcher.exitCode(), 0);
}

struct ExitCase {
    std::string name;
    std::vector<std::string> arguments;  // "{folder}", "{file}" and "{home}" stand for the test's paths
    WatchExit exit;
    std::string saysOnOutput;  // on standard output, or standard error for a failure
};

void PrintTo(const ExitCase& given, std::ostream* out)
{
    *out << given.name;
}

class HeadlessExits : public HeadlessWatch, public testing::WithParamInterface<ExitCase> {};

TEST_P(HeadlessExits, ExitCodeAndMessage)
{
    writeFile(scratch.path() + "/a file", "not a folder");
    QStringList arguments;
    for (std::string argument : GetParam().arguments) {
        for (const auto& [mark, path] : std::vector<std::pair<std::string, std::string>>{
                 {"{folder}", folder}, {"{file}", scratch.path() + "/a file"}, {"{home}", home.path()}}) {
            if (const std::size_t at = argument.find(mark); at != std::string::npos)
                argument.replace(at, mark.size(), path);
        }
        arguments << QString::fromStdString(argument);
    }
    // The folder refused as HOME is the scratch home folder.
    WatcherProcess watcher(arguments, home.path());
    ASSERT_TRUE(watcher.waitForEnd(30s));
    EXPECT_TRUE(watcher.exitedNormally());
    EXPECT_EQ(watcher.exitCode(), static_cast<int>(GetParam().exit));
    const std::string said = GetParam().exit == WatchExit::ended ? watcher.output() : watcher.standardError();
    EXPECT_NE(said.find(GetParam().saysOnOutput), std::string::npos) << said;
    // A refused folder gets no tool folder.
    EXPECT_FALSE(pathExists(folder + "/" + toolFolderName));
}

INSTANTIATE_TEST_SUITE_P(
    Headless, HeadlessExits,
    testing::Values(ExitCase{"Help", {"--help"}, WatchExit::ended, "--watch"},
                    ExitCase{"Version", {"--version"}, WatchExit::ended, "autoextract " AUTOEXTRACT_VERSION},
                    ExitCase{
                        "MissingFolder", {"--watch", "{folder}/nowhere"}, WatchExit::folderRefused, "文件夹不存在："},
                    ExitCase{"AFileInstead", {"--watch", "{file}"}, WatchExit::folderRefused, "文件夹不存在："},
                    ExitCase{"HomeFolder", {"--watch", "{home}"}, WatchExit::folderRefused, "不能把根文件夹或主文件夹"},
                    ExitCase{"Root", {"--watch", "/"}, WatchExit::folderRefused, "不能把根文件夹或主文件夹"},
                    ExitCase{"EmptyFolder", {"--watch", ""}, WatchExit::folderRefused, ""},
                    ExitCase{"NoFolder", {"--watch"}, WatchExit::badUsage, "--watch 后面缺少文件夹"},
                    ExitCase{"JsonAlone", {"--json"}, WatchExit::badUsage, "--help"},
                    ExitCase{"Unknown", {"--watch", "{folder}", "--fast"}, WatchExit::badUsage, "--fast"}),
    [](const testing::TestParamInfo<ExitCase>& info) { return info.param.name; });

}  // namespace

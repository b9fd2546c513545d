// Encrypted archives in the pass: remembered passwords first, then the user is asked without
// holding the pass up; the answer is used by the next pass, remembered when it works, and asked
// for again when it does not.

#include "extract/auto_extract_session.h"
#include "extract/password_access.h"
#include "extract/record_store.h"
#include "extract/window_texts.h"
#include "extract_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Stands in for the settings and the prompt: remembers what it is told, and keeps each question
// with its answer function so that the test answers when it likes.
class StandInPasswords final : public PasswordAccess {
public:
    struct Question {
        std::string archive;
        bool afterWrongOne = false;
        std::function<void(std::optional<std::string>)> answer;
    };

    explicit StandInPasswords(std::vector<std::string> remembered = {}) : remembered_(std::move(remembered)) {}

    std::vector<std::string> rememberedPasswords() override
    {
        std::lock_guard lock(mutex_);
        return remembered_;
    }
    void rememberPassword(const std::string& password) override
    {
        std::lock_guard lock(mutex_);
        if (std::find(remembered_.begin(), remembered_.end(), password) == remembered_.end())
            remembered_.push_back(password);
    }
    void askForPassword(const std::string& archiveName, bool afterWrongOne,
                        std::function<void(std::optional<std::string>)> answer) override
    {
        std::lock_guard lock(mutex_);
        questions_.push_back({archiveName, afterWrongOne, std::move(answer)});
    }
    void othersWaiting(int count) override
    {
        std::lock_guard lock(mutex_);
        othersWaiting_ = count;
    }
    std::vector<Question> questions() const
    {
        std::lock_guard lock(mutex_);
        return questions_;
    }
    int othersWaiting() const
    {
        std::lock_guard lock(mutex_);
        return othersWaiting_;
    }
    bool asksTheUser() const override { return !nobodyToAsk; }
    // As the watcher without a window: every question is declined, by no user.
    bool nobodyToAsk = false;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> remembered_;
    std::vector<Question> questions_;
    int othersWaiting_ = 0;
};

ExtractionTiming immediate()
{
    ExtractionTiming timing;
    timing.settleTime = 0ms;
    return timing;
}

constexpr const char* rightPassword = "Secret-3";

// A zip of secret.txt encrypted with password (ZipCrypto), made by 7-Zip.
void makeEncryptedZip(const std::string& path, const std::string& password, const std::string& text = "top secret\n")
{
    TemporaryFolder source;
    writeFile(source.path() + "/secret.txt", text);
    ASSERT_EQ(
        runTool({"/usr/bin/7zz", "a", "-tzip", "-bso0", "-bsp0", "-p" + password, path, "secret.txt"}, source.path()),
        0);
}

std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class ExtractPasswords : public ExtractInFolderTest {
protected:
    std::string inFolder(const std::string& name) const { return folder.path() + "/" + name; }
    std::string inStorage(const std::string& name) const
    {
        return folder.path() + "/" + storageFolderName + "/" + name;
    }
    std::unique_ptr<AutoExtractSession> makeExtractor(const std::string& bundle)
    {
        auto extractor = std::make_unique<AutoExtractSession>(window.sink(), passwords, asBlock(bundle), immediate());
        start(*extractor);
        return extractor;
    }

    std::shared_ptr<StandInPasswords> passwords = std::make_shared<StandInPasswords>();
};

TEST_F(ExtractPasswords, TheUserIsAskedAndTheAnswerExtractsTheArchiveAndIsRemembered)
{
    const auto extractor = makeExtractor(testBundle());
    makeEncryptedZip(inFolder("secret.zip"), rightPassword);

    extractor->runExtractionPass();
    EXPECT_EQ(window.events(),
              (std::vector<std::string>{startedLabel("secret.zip"), failedLabel("secret.zip", "需要密码")}));
    EXPECT_TRUE(fs::exists(inFolder("secret.zip")));  // stays, nothing extracted
    EXPECT_FALSE(fs::exists(inFolder("secret.txt")));
    ASSERT_EQ(passwords->questions().size(), 1u);
    EXPECT_EQ(passwords->questions()[0].archive, "secret.zip");
    EXPECT_FALSE(passwords->questions()[0].afterWrongOne);

    // Unanswered, the archive is left alone: no run, no second question.
    window.forgetEvents();
    extractor->runExtractionPass();
    EXPECT_EQ(window.events(), std::vector<std::string>{});
    EXPECT_EQ(passwords->questions().size(), 1u);

    // A wrong answer: "密码错误", asked again.
    passwords->questions()[0].answer(std::string("not it"));
    extractor->runExtractionPass();
    EXPECT_EQ(window.events(),
              (std::vector<std::string>{startedLabel("secret.zip"), failedLabel("secret.zip", "密码错误")}));
    ASSERT_EQ(passwords->questions().size(), 2u);
    EXPECT_TRUE(passwords->questions()[1].afterWrongOne);
    EXPECT_TRUE(fs::exists(inFolder("secret.zip")));

    // The right one: extracted, filed, remembered.
    window.forgetEvents();
    passwords->questions()[1].answer(std::string(rightPassword));
    extractor->runExtractionPass();
    EXPECT_EQ(window.events(), (std::vector<std::string>{startedLabel("secret.zip"), doneLabel}));
    EXPECT_EQ(readText(inFolder("secret.txt")), "top secret\n");
    EXPECT_TRUE(fs::exists(inStorage("secret.zip")));
    EXPECT_EQ(passwords->rememberedPasswords(), std::vector<std::string>{rightPassword});

    // The next archive with that password opens without a question.
    makeEncryptedZip(inFolder("again.zip"), rightPassword, "again\n");
    extractor->runExtractionPass();
    EXPECT_EQ(readText(inFolder("secret(1).txt")), "again\n");
    EXPECT_EQ(passwords->questions().size(), 2u);

    // No password is ever in a label or a record.
    for (const std::string& event : window.allEvents())
        EXPECT_EQ(event.find("not it"), std::string::npos) << event;
    for (const ExtractionRecord& record : extractor->records())
        for (const std::string& cell : window_texts::recordRow(record))
            EXPECT_EQ(cell.find(rightPassword), std::string::npos) << cell;
}

// An archive whose entries use two passwords says "wrong" to each: after the user's second wrong
// answer the record says why and the question stops, until the file changes.
TEST_F(ExtractPasswords, AfterTwoWrongAnswersTheQuestionStopsUntilTheFileChanges)
{
    makeEncryptedZip(inFolder("secret.zip"), rightPassword);
    const auto extractor = makeExtractor(testBundle());
    extractor->runExtractionPass();
    ASSERT_EQ(passwords->questions().size(), 1u);

    passwords->questions()[0].answer(std::string("first guess"));
    extractor->runExtractionPass();
    ASSERT_EQ(passwords->questions().size(), 2u);
    window.forgetEvents();
    passwords->questions()[1].answer(std::string("second guess"));
    extractor->runExtractionPass();

    EXPECT_EQ(window.events(),
              (std::vector<std::string>{startedLabel("secret.zip"), failedLabel("secret.zip", "可能使用了多个密码")}));
    EXPECT_EQ(reasonText(extractor->records().back().reason), "可能使用了多个密码");
    EXPECT_EQ(passwords->questions().size(), 2u);
    window.forgetEvents();
    extractor->runExtractionPass();
    EXPECT_TRUE(window.events().empty());
    EXPECT_EQ(passwords->questions().size(), 2u);
    EXPECT_TRUE(fs::exists(inFolder("secret.zip")));

    // A new archive under that name is asked about again, from the start.
    fs::remove(inFolder("secret.zip"));
    makeEncryptedZip(inFolder("secret.zip"), rightPassword, "new one\n");
    extractor->runExtractionPass();
    ASSERT_EQ(passwords->questions().size(), 3u);
    EXPECT_FALSE(passwords->questions()[2].afterWrongOne);
}

TEST_F(ExtractPasswords, OtherArchivesAreHandledWhileTheQuestionIsOpen)
{
    const auto extractor = makeExtractor(testBundle());
    makeEncryptedZip(inFolder("a-secret.zip"), rightPassword);
    writeArchive(inFolder("b-plain.zip"), ArchiveKind::zip, {{"plain.txt", "plain\n"}});

    extractor->runExtractionPass();
    EXPECT_EQ(readText(inFolder("plain.txt")), "plain\n");
    EXPECT_TRUE(fs::exists(inStorage("b-plain.zip")));
    EXPECT_TRUE(fs::exists(inFolder("a-secret.zip")));
    // The label counts both, so the later success does not hide the one waiting; the record has both.
    EXPECT_EQ(window.label(), "完成 1 个，1 个等待密码");
    const std::vector<ExtractionRecord> records = extractor->records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(reasonText(records[0].reason), "需要密码");
    EXPECT_EQ(records[0].filedAs, "");
    EXPECT_TRUE(records[1].extracted);
}

TEST_F(ExtractPasswords, ADeclinedQuestionIsAskedAgainOnlyWhenTheFileChanges)
{
    const auto extractor = makeExtractor(testBundle());
    makeEncryptedZip(inFolder("secret.zip"), rightPassword);
    extractor->runExtractionPass();
    ASSERT_EQ(passwords->questions().size(), 1u);
    window.forgetEvents();
    passwords->questions()[0].answer(std::nullopt);
    // The label no longer says the archive waits for its password.
    EXPECT_EQ(window.events(), std::vector<std::string>{failedLabel("secret.zip", "取消了输入密码")});
    // The cancelled question is a row of its own, after the one that asked.
    const std::vector<ExtractionRecord> records = extractor->records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].reason.kind, FailureKind::passwordNeeded);
    EXPECT_EQ(records[1].kind, RecordKind::passwordCancelled);
    EXPECT_EQ(records[1].reason.kind, FailureKind::passwordCancelled);
    EXPECT_FALSE(records[1].extracted);
    EXPECT_EQ(records[1].archive, "secret.zip");
    EXPECT_EQ(records[1].folder, folder.path());
    EXPECT_EQ(records[1].filedAs, "");
    EXPECT_EQ(window.appendedRecords().size(), 2u);

    window.forgetEvents();
    extractor->runExtractionPass();
    EXPECT_EQ(window.events(), std::vector<std::string>{});
    EXPECT_EQ(passwords->questions().size(), 1u);

    fs::remove(inFolder("secret.zip"));
    makeEncryptedZip(inFolder("secret.zip"), rightPassword, "a new one\n");
    extractor->runExtractionPass();
    EXPECT_EQ(passwords->questions().size(), 2u);
}

TEST_F(ExtractPasswords, WhereNobodyCanBeAskedTheDeclineAddsNoRowOfItsOwn)
{
    passwords->nobodyToAsk = true;
    const auto extractor = makeExtractor(testBundle());
    makeEncryptedZip(inFolder("secret.zip"), rightPassword);
    extractor->runExtractionPass();
    ASSERT_EQ(passwords->questions().size(), 1u);
    passwords->questions()[0].answer(std::nullopt);
    // The archive's own row says why it stays; no row says a user cancelled anything.
    const std::vector<ExtractionRecord> records = extractor->records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].reason.kind, FailureKind::passwordNeeded);
    EXPECT_EQ(records[0].kind, RecordKind::handled);
    EXPECT_EQ(window.appendedRecords().size(), 1u);

    // Later passes leave it alone, as after a user's decline, until its file changes.
    window.forgetEvents();
    extractor->runExtractionPass();
    EXPECT_EQ(window.events(), std::vector<std::string>{});
    EXPECT_EQ(passwords->questions().size(), 1u);
    EXPECT_TRUE(pathExists(inFolder("secret.zip")));
    EXPECT_EQ(extractor->records().size(), 1u);
}

// The record kept in a file: the next session (the next run of the program) starts with the rows
// of this one, each with the folder it was in and where its archive went.
TEST_F(ExtractPasswords, TheRecordOutlivesTheSession)
{
    TemporaryFolder data;
    const std::string recordFile = data.path() + "/record.tsv";
    writeArchive(inFolder("plain.zip"), ArchiveKind::zip, {{"plain.txt", "plain\n"}});
    makeEncryptedZip(inFolder("secret.zip"), rightPassword);
    {
        AutoExtractSession extractor(window.sink(), passwords, asBlock(testBundle()), immediate(),
                                     std::make_shared<RecordStore>(recordFile));
        start(extractor);
        extractor.runExtractionPass();
        ASSERT_EQ(passwords->questions().size(), 1u);
        passwords->questions()[0].answer(std::nullopt);
        extractor.close();
    }
    AutoExtractSession nextRun(window.sink(), passwords, asBlock(testBundle()), immediate(),
                               std::make_shared<RecordStore>(recordFile));
    const std::vector<ExtractionRecord> records = nextRun.records();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].archive, "plain.zip");
    EXPECT_TRUE(records[0].extracted);
    EXPECT_EQ(records[0].folder, folder.path());
    EXPECT_EQ(window_texts::recordRow(records[0])[4], "解压包存放处/plain.zip");
    EXPECT_EQ(records[1].archive, "secret.zip");
    EXPECT_EQ(records[1].reason.kind, FailureKind::passwordNeeded);
    EXPECT_EQ(records[2].kind, RecordKind::passwordCancelled);
    EXPECT_EQ(window_texts::recordRow(records[2])[2], "未解压");
}

TEST_F(ExtractPasswords, AnAnswerAfterTheExtractorIsGoneGoesNowhere)
{
    auto extractor = makeExtractor(testBundle());
    makeEncryptedZip(inFolder("secret.zip"), rightPassword);
    extractor->runExtractionPass();
    ASSERT_EQ(passwords->questions().size(), 1u);
    extractor.reset();
    passwords->questions()[0].answer(std::string(rightPassword));  // must not touch the gone state
    EXPECT_TRUE(fs::exists(inFolder("secret.zip")));
}

// With an archiver that writes down how it was called: the remembered passwords are tried in
// their order after a run without one, each on standard input and none on a command line.
// An encrypted 7z (names encrypted too) goes the way of an encrypted zip: the remembered passwords
// in order, then the question, whose answer opens it on the next pass.
TEST_F(ExtractPasswords, SevenZipArchivesTakeRememberedPasswordsAndTheQuestionAsZipsDo)
{
    TemporaryFolder source;
    writeFile(source.path() + "/secret.txt", "top secret\n");
    const auto make7z = [&](const std::string& name, const std::string& password) {
        return runTool(
            {"/usr/bin/7zz", "a", "-bso0", "-bsp0", "-mhe=on", "-p" + password, inFolder(name), "secret.txt"},
            source.path());
    };
    passwords->rememberPassword("not this one");
    passwords->rememberPassword(rightPassword);
    const auto extractor = makeExtractor(testBundle());

    ASSERT_EQ(make7z("remembered.7z", rightPassword), 0);
    extractor->runExtractionPass();
    EXPECT_EQ(window.events(), (std::vector<std::string>{startedLabel("remembered.7z"), doneLabel}));
    EXPECT_EQ(readText(inFolder("secret.txt")), "top secret\n");
    EXPECT_TRUE(fs::exists(inStorage("remembered.7z")));
    EXPECT_EQ(passwords->questions().size(), 0u);

    // One the list cannot open: asked for, and the answer extracts it.
    fs::remove(inFolder("secret.txt"));
    ASSERT_EQ(make7z("asked.7z", "Other-7"), 0);
    window.forgetEvents();
    extractor->runExtractionPass();
    EXPECT_EQ(window.events(),
              (std::vector<std::string>{startedLabel("asked.7z"), failedLabel("asked.7z", "需要密码")}));
    ASSERT_EQ(passwords->questions().size(), 1u);
    EXPECT_FALSE(fs::exists(inFolder("secret.txt")));
    passwords->questions()[0].answer(std::string("Other-7"));
    window.forgetEvents();
    extractor->runExtractionPass();
    EXPECT_EQ(window.events(), (std::vector<std::string>{startedLabel("asked.7z"), doneLabel}));
    EXPECT_EQ(readText(inFolder("secret.txt")), "top secret\n");
    EXPECT_TRUE(fs::exists(inStorage("asked.7z")));
}

TEST_F(ExtractPasswords, RememberedOnesAreTriedInOrderOnStandardInputOnly)
{
    TemporaryFolder log;
    const std::string script = "#!/bin/sh\n"
                               "log='" +
                               log.path() +
                               "'\n"
                               "tr '\\000' ' ' < /proc/$$/cmdline >> \"$log/cmdlines\"; echo >> \"$log/cmdlines\"\n"
                               "for a in \"$@\"; do\n"
                               "  if [ \"$a\" = -p ]; then\n"
                               "    IFS= read -r pw; printf '%s\\n' \"$pw\" >> \"$log/inputs\"\n"
                               "    [ \"$pw\" = " +
                               std::string(rightPassword) +
                               " ] && exit 0; exit 12\n"
                               "  fi\n"
                               "done\n"
                               "echo '(none)' >> \"$log/inputs\"; exit 11\n";
    for (const char* remembered : {"pw-one", "pw-two", rightPassword, "pw-four"})
        passwords->rememberPassword(remembered);
    const auto extractor = makeExtractor(makeArchiverBundle(script));
    writeFile(inFolder("locked.zip"), "whatever the stand-in archiver is given");

    extractor->runExtractionPass();
    EXPECT_EQ(readText(log.path() + "/inputs"), std::string("(none)\npw-one\npw-two\n") + rightPassword + "\n");
    const std::string cmdlines = readText(log.path() + "/cmdlines");
    EXPECT_NE(cmdlines.find(" -p "), std::string::npos) << cmdlines;
    for (const char* password : {"pw-one", "pw-two", rightPassword})
        EXPECT_EQ(cmdlines.find(password), std::string::npos) << cmdlines;
    EXPECT_TRUE(fs::exists(inStorage("locked.zip")));
    EXPECT_EQ(passwords->questions().size(), 0u);
}

// Prompts that pile up hide each other: one question at a time, the others wait in line and the
// prompt says how many; an archive taken away while it waits is not asked about.
TEST_F(ExtractPasswords, OneQuestionAtATimeWhileTheOthersWaitInLine)
{
    const auto extractor = makeExtractor(testBundle());
    for (const char* name : {"a.zip", "b.zip", "c.zip"})
        makeEncryptedZip(inFolder(name), rightPassword);

    extractor->runExtractionPass();
    ASSERT_EQ(passwords->questions().size(), 1u);
    EXPECT_EQ(passwords->questions()[0].archive, "a.zip");
    EXPECT_EQ(passwords->othersWaiting(), 2);
    EXPECT_EQ(window.label(), "完成 0 个，3 个等待密码");

    // A pass meanwhile asks nothing more.
    extractor->runExtractionPass();
    EXPECT_EQ(passwords->questions().size(), 1u);

    // Declining the first brings the next; one taken away meanwhile is skipped.
    fs::remove(inFolder("b.zip"));
    passwords->questions()[0].answer(std::nullopt);
    ASSERT_EQ(passwords->questions().size(), 2u);
    EXPECT_EQ(passwords->questions()[1].archive, "c.zip");
    EXPECT_EQ(passwords->othersWaiting(), 0);

    passwords->questions()[1].answer(std::string(rightPassword));
    extractor->runExtractionPass();
    EXPECT_EQ(readText(inFolder("secret.txt")), "top secret\n");
    EXPECT_EQ(passwords->questions().size(), 2u);
}

// The batch's result counts each archive by its last outcome: the password given later extracts
// one archive, and the label still says another failed; a batch with no question left ends, and
// the next archive begins a new one.
TEST_F(ExtractPasswords, ALaterSuccessDoesNotHideAnotherFailureOfTheBatch)
{
    const auto extractor = makeExtractor(testBundle());
    writeFile(inFolder("broken.zip"), "not a zip at all");
    makeEncryptedZip(inFolder("secret.zip"), rightPassword);

    extractor->runExtractionPass();
    EXPECT_EQ(window.label(), "完成 0 个，失败 1 个，1 个等待密码");
    const std::string tooltip = window_texts::statusTooltip(window.status());
    EXPECT_NE(tooltip.find("broken.zip（格式不支持）"), std::string::npos) << tooltip;
    EXPECT_NE(tooltip.find("重试"), std::string::npos) << tooltip;

    ASSERT_EQ(passwords->questions().size(), 1u);
    passwords->questions()[0].answer(std::string(rightPassword));
    extractor->runExtractionPass();
    EXPECT_EQ(window.label(), "完成 1 个，失败 1 个");

    writeArchive(inFolder("later.zip"), ArchiveKind::zip, {{"later.txt", "later"}});
    extractor->runExtractionPass();
    EXPECT_EQ(window.label(), "处理完毕！");
}

// Each pass that handled archives ends with how its batch stands, every archive by its last outcome;
// the passes of one batch share its number, the next batch has another. A pass that found nothing
// says nothing.
TEST_F(ExtractPasswords, EachPassThatHandledArchivesEndsWithItsBatchsCounts)
{
    const auto extractor = makeExtractor(testBundle());
    writeFile(inFolder("broken.zip"), "not a zip at all");
    makeEncryptedZip(inFolder("secret.zip"), rightPassword);

    extractor->runExtractionPass();
    std::vector<PassResult> results = window.passResults();
    ASSERT_EQ(results.size(), 1u);
    const int firstBatch = results[0].batch;
    EXPECT_EQ(results[0], (PassResult{firstBatch, {0, 1, 1}, "broken.zip", {FailureKind::unsupportedFormat}}));

    extractor->runExtractionPass();
    EXPECT_EQ(window.passResults().size(), 1u);

    ASSERT_EQ(passwords->questions().size(), 1u);
    passwords->questions()[0].answer(std::string(rightPassword));
    extractor->runExtractionPass();
    results = window.passResults();
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[1], (PassResult{firstBatch, {1, 1, 0}, "broken.zip", {FailureKind::unsupportedFormat}}));

    writeArchive(inFolder("later.zip"), ArchiveKind::zip, {{"later.txt", "later"}});
    extractor->runExtractionPass();
    results = window.passResults();
    ASSERT_EQ(results.size(), 3u);
    EXPECT_NE(results[2].batch, firstBatch);
    EXPECT_EQ(results[2].counts, (BatchCounts{1, 0, 0}));
    EXPECT_EQ(results[2].firstProblem, "");
}

// A declined question is asked again when the user comes back to the archive: 重试 in the record,
// a change of the password list (a remembered password that fits opens it without a question), or
// 开启 pressed again.
TEST_F(ExtractPasswords, ADeclinedArchiveIsTriedAgainWhenTheUserComesBackToIt)
{
    const struct {
        const char* how;
        std::function<void(AutoExtractSession&, StandInPasswords&)> comeBack;
        bool extractedWithoutQuestion;
    } cases[] = {
        {"重试", [](AutoExtractSession& session, StandInPasswords&) { EXPECT_TRUE(session.retry("secret.zip")); },
         false},
        {"password list",
         [](AutoExtractSession& session, StandInPasswords& list) {
             list.rememberPassword(rightPassword);
             session.passwordsChanged();
         },
         true},
        {"开启",
         [this](AutoExtractSession& session, StandInPasswords&) {
             session.stop();
             EXPECT_EQ(pressStart(session, window, dialogs).kind, StartOutcome::Kind::started);
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        passwords = std::make_shared<StandInPasswords>();
        fs::remove(inFolder("secret.txt"));
        makeEncryptedZip(inFolder("secret.zip"), rightPassword);
        const auto extractor = makeExtractor(testBundle());
        extractor->runExtractionPass();
        ASSERT_EQ(passwords->questions().size(), 1u);
        passwords->questions()[0].answer(std::nullopt);
        extractor->runExtractionPass();
        ASSERT_EQ(passwords->questions().size(), 1u) << "a declined question came back by itself";

        c.comeBack(*extractor, *passwords);
        extractor->runExtractionPass();
        if (c.extractedWithoutQuestion) {
            EXPECT_EQ(passwords->questions().size(), 1u);
            EXPECT_EQ(readText(inFolder("secret.txt")), "top secret\n");
        } else {
            ASSERT_EQ(passwords->questions().size(), 2u);
            EXPECT_EQ(passwords->questions()[1].archive, "secret.zip");
            EXPECT_FALSE(passwords->questions()[1].afterWrongOne);
        }
        extractor->close();
        fs::remove(inFolder("secret.zip"));
    }
}

TEST_F(ExtractPasswords, OnlyAnArchiveStillInTheFolderCanBeRetried)
{
    const auto extractor = makeExtractor(testBundle());
    writeArchive(inFolder("plain.zip"), ArchiveKind::zip, {{"plain.txt", "p"}});
    extractor->runExtractionPass();
    EXPECT_FALSE(extractor->retry("plain.zip"));  // filed away
    EXPECT_FALSE(extractor->retry("never-there.zip"));
    EXPECT_FALSE(extractor->retry("../plain.zip"));
    EXPECT_FALSE(extractor->retry("..\\plain.zip"));
    EXPECT_FALSE(extractor->retry(""));
}

}  // namespace

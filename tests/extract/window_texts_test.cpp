// The texts both windows show, made in one place: the label for each status and its tooltip, the
// start's messages and question, the record's rows, the password question and the password list's
// lines.

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

#include "extract/window_texts.h"

namespace {

using namespace window_texts;
using Kind = SessionStatus::Kind;

// Each case pairs a status with the exact label it must give. The default status, with watching
// unset, reads as switched off. A working status adds its share only when one is known, and a
// known 0 still shows as "0%".
TEST(WindowTexts, TheLabelForEachStatus)
{
    // The batch cases show that a count of zero drops its part of the label. Counts {2, 1, 0} lose
    // the waiting part and {0, 0, 2} lose the failed part. The done count stays even at 0, and the
    // batch label never names the archive.
    const struct {
        SessionStatus status;
        const char* label;
    } cases[] = {
        {{}, "自动解压已关闭"},
        {{.kind = Kind::idle, .watching = true}, "正在监视此文件夹"},
        {{Kind::working, "照片 集.7z", std::nullopt, {}}, "开始处理：照片 集.7z"},
        {{Kind::working, "x.7z", 0, {}}, "开始处理：x.7z  0%"},
        {{Kind::working, "x.7z", 37, {}}, "开始处理：x.7z  37%"},
        {{Kind::done, {}, std::nullopt, {}}, "处理完毕！"},
        {{Kind::failed, "坏.zip", std::nullopt, {FailureKind::damaged}}, "解压失败：坏.zip（文件损坏）"},
        {{Kind::failed, "x.zip", std::nullopt, {FailureKind::otherExitCode, 42}}, "解压失败：x.zip（错误代码 42）"},
        {{.kind = Kind::batch, .archive = "坏.zip", .reason = {FailureKind::damaged}, .counts = {6, 1, 1}},
         "完成 6 个，失败 1 个，1 个等待密码"},
        {{.kind = Kind::batch, .archive = "a.zip", .reason = {FailureKind::damaged}, .counts = {2, 1, 0}},
         "完成 2 个，失败 1 个"},
        {{.kind = Kind::batch, .archive = "a.zip", .reason = {FailureKind::passwordNeeded}, .counts = {0, 0, 2}},
         "完成 0 个，2 个等待密码"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(statusText(c.status), c.label);
}

// Every tooltip here begins with the label and ends with the line inviting a click for the record.
// A batch adds the first unextracted archive with its reason, which its label leaves out. A
// waiting count above zero, or a failure that needs a password, adds the hint about where to
// retry.
TEST(WindowTexts, TheLabelsTooltipSaysWhatTheLabelCannot)
{
    const struct {
        SessionStatus status;
        const char* tooltip;
    } cases[] = {
        {{Kind::done, {}, std::nullopt, {}}, "处理完毕！\n（点击查看解压记录）"},
        {{Kind::failed, "坏.zip", std::nullopt, {FailureKind::damaged}},
         "解压失败：坏.zip（文件损坏）\n（点击查看解压记录）"},
        {{.kind = Kind::batch, .archive = "坏.zip", .reason = {FailureKind::damaged}, .counts = {6, 1, 0}},
         "完成 6 个，失败 1 个\n首个未解压：坏.zip（文件损坏）\n（点击查看解压记录）"},
        {{.kind = Kind::batch, .archive = "坏.zip", .reason = {FailureKind::damaged}, .counts = {6, 1, 1}},
         "完成 6 个，失败 1 个，1 个等待密码\n首个未解压：坏.zip（文件损坏）\n"
         "加密的压缩包留在文件夹中：可在解压记录中重试，或在“密码列表…”中添加密码\n（点击查看解压记录）"},
        {{Kind::failed, "机密.zip", std::nullopt, {FailureKind::passwordNeeded}},
         "解压失败：机密.zip（需要密码）\n"
         "加密的压缩包留在文件夹中：可在解压记录中重试，或在“密码列表…”中添加密码\n（点击查看解压记录）"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(statusTooltip(c.status), c.tooltip);
}

TEST(WindowTexts, TheTaskbarShowsTheShareReadOnlyWhileAtWork)
{
    // The taskbar shows a share only while an archive is at work and its share is known.
    EXPECT_EQ(progressShown({Kind::working, "x.7z", 37, {}}), 37);
    EXPECT_EQ(progressShown({Kind::working, "x.7z", std::nullopt, {}}), std::nullopt);
    // The kind is checked before the share: a done status holding 99 still shows nothing, and so
    // does a failed one holding 37.
    EXPECT_EQ(progressShown({Kind::done, {}, 99, {}}), std::nullopt);
    EXPECT_EQ(progressShown({Kind::failed, "x", 37, {}}), std::nullopt);
}

TEST(WindowTexts, AStartThatDidNotSwitchOnSaysWhy)
{
    using Outcome = StartOutcome::Kind;
    using Cause = InstallProblem::Cause;
    // An empty message means there is nothing to show, as for started and declined. An install
    // failure puts its cause on the first line and the path on the second. For a system error, the
    // errno picks the words, so ENOENT, EACCES and ENOSPC each read differently.
    const struct {
        StartOutcome outcome;
        std::string message;
    } cases[] = {
        {{Outcome::started, "/data/w", {}}, ""},
        {{Outcome::declined, "/data/w", {}}, ""},
        {{Outcome::folderMissing, "/data/没有", {}}, "文件夹不存在：/data/没有"},
        {{Outcome::noFolder, "", {}}, "请设定文件夹"},
        {{Outcome::refusedFolder, "/", {}},
         "不能把根文件夹或主文件夹设为自动解压文件夹：/\n请选一个专用的文件夹，例如下载文件夹里的一个子文件夹。"},
        {{Outcome::folderInUse, "/data/下载", {}}, "另一个自动解压窗口正在监视这个文件夹：/data/下载"},
        {{Outcome::installFailed, "/w", {Cause::systemError, ENOENT, "/w/临时文件  误删"}},
         "无法安装解压程序：文件夹不存在\n/w/临时文件  误删"},
        {{Outcome::installFailed, "/w", {Cause::systemError, EACCES, "/w/临时文件  误删"}},
         "无法安装解压程序：没有写入权限\n/w/临时文件  误删"},
        {{Outcome::installFailed, "/w", {Cause::systemError, ENOSPC, "/w/x"}}, "无法安装解压程序：磁盘已满\n/w/x"},
        {{Outcome::installFailed, "/w", {Cause::bundleDamaged, 0, "/w/临时文件  误删/WinRaR.zip"}},
         "无法安装解压程序：解压程序包无法解开\n/w/临时文件  误删/WinRaR.zip"},
        {{Outcome::installFailed, "/w", {Cause::archiverMissing, 0, "/w/临时文件  误删/WinRAR.exe"}},
         "无法安装解压程序：解压程序不能运行\n/w/临时文件  误删/WinRAR.exe"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(startMessage(c.outcome), c.message);
    // The count is written into the question as a plain number, here 12.
    EXPECT_EQ(manyArchivesQuestion(12), "文件夹中已有 12 个压缩包，开启后将全部解压并移入解压包存放处。继续吗？");
}

TEST(WindowTexts, ARecordRowSaysHowItCameOutAndWhereTheArchiveIs)
{
    const auto when = std::chrono::system_clock::now();
    const std::string storage = "解压包存放处" + std::string(shownPathSeparator);
    // A row has five cells. Cell 0 is the time, checked separately below, and cells 1 to 4 are
    // compared against these four.
    const struct {
        const char* title;
        ExtractionRecord record;
        std::array<std::string, 4> cells;  // archive, result, reason, where it is now
    } cases[] = {
        {"failed and filed",
         {when, "坏.zip", false, {FailureKind::damaged}, "坏(1).zip", "/w", RecordKind::handled},
         {"坏.zip", "解压失败", "文件损坏", storage + "坏(1).zip"}},
        {"waiting for its password",
         {when, "机密.zip", false, {FailureKind::passwordNeeded}, "", "/w", RecordKind::handled},
         {"机密.zip", "解压失败", "需要密码", "（仍在文件夹中）"}},
        {"its question cancelled",
         {when, "机密.zip", false, {FailureKind::passwordCancelled}, "", "/w", RecordKind::passwordCancelled},
         {"机密.zip", "未解压", "取消了输入密码", "（仍在文件夹中）"}},
        {"extracted",
         {when, "好.7z", true, {}, "好.7z", "/w", RecordKind::handled},
         {"好.7z", "处理完毕", "", storage + "好.7z"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const auto row = recordRow(c.record);
        EXPECT_EQ((std::array<std::string, 4>{row[1], row[2], row[3], row[4]}), c.cells);
        // "2026-12-13 15:39:32": the local time, to the second, in full.
        ASSERT_EQ(row[0].size(), 19u) << row[0];
        // Positions 4, 10 and 13 fall on the first dash, the gap before the time and the first
        // colon. That only fits a year-first layout of 19 characters.
        EXPECT_EQ(row[0][4], '-');
        EXPECT_EQ(row[0][10], ' ');
        EXPECT_EQ(row[0][13], ':');
        // 重试 for an archive still in the folder only.
        EXPECT_EQ(offersRetry(c.record), c.cells[3] == "（仍在文件夹中）");
    }
}

// A folder column only when the rows come from more than one watched folder; the tooltips hold the
// whole paths, which a column may cut short.
TEST(WindowTexts, TheRecordTableNamesFoldersOnlyWhenThereAreSeveral)
{
    const auto when = std::chrono::system_clock::now();
    const std::string sep(shownPathSeparator);
    const ExtractionRecord filed{when, "一.zip", true, {}, "一(1).zip", "/下载/甲", RecordKind::handled};
    // This record was never filed, so its stored-as tooltip holds the still-in-folder text rather
    // than a joined path.
    const ExtractionRecord stayed{when,       "二.rar",           false, {FailureKind::passwordNeeded}, "",
                                  "/下载/甲", RecordKind::handled};
    const ExtractionRecord elsewhere{when, "三.7z", true, {}, "三.7z", "/下载/乙/", RecordKind::handled};

    // Both records share one folder, so the table has the five single-folder columns. Tooltips
    // expand the archive and stored-as cells to whole paths under that folder.
    const RecordTable one = recordTable({filed, stayed});
    EXPECT_EQ(one.columns, (std::vector<std::string>{"时间", "压缩包", "结果", "原因", "存放为"}));
    ASSERT_EQ(one.cells.size(), 2u);
    ASSERT_EQ(one.tooltips.size(), 2u);
    EXPECT_EQ(one.cells[0][4], "解压包存放处" + sep + "一(1).zip");
    EXPECT_EQ(one.tooltips[0][1], "/下载/甲" + sep + "一.zip");
    EXPECT_EQ(one.tooltips[0][4], "/下载/甲" + sep + "解压包存放处" + sep + "一(1).zip");
    EXPECT_EQ(one.tooltips[1][4], "（仍在文件夹中）");
    // The time cell is never cut short, so its tooltip is the cell text itself.
    EXPECT_EQ(one.tooltips[0][0], one.cells[0][0]);
    ASSERT_EQ(one.rowTooltips.size(), 2u);
    // The row tooltip lists each shown field as "name：value" on its own line, with whole paths.
    // This extracted record has no reason, and its tooltip has no 原因 line.
    EXPECT_EQ(one.rowTooltips[0], "时间：" + one.cells[0][0] + "\n压缩包：/下载/甲" + sep +
                                      "一.zip\n结果：处理完毕\n存放为：/下载/甲" + sep + "解压包存放处" + sep +
                                      "一(1).zip");

    // Adding a record from a second folder inserts 文件夹 as the second column. Every later index
    // shifts by one, and the folder cell keeps the folder as given, trailing slash included.
    const RecordTable two = recordTable({filed, stayed, elsewhere});
    EXPECT_EQ(two.columns, (std::vector<std::string>{"时间", "文件夹", "压缩包", "结果", "原因", "存放为"}));
    ASSERT_EQ(two.cells.size(), 3u);
    EXPECT_EQ(two.cells[0][1], "/下载/甲");
    EXPECT_EQ(two.cells[2][1], "/下载/乙/");
    EXPECT_EQ(two.cells[2][2], "三.7z");
    EXPECT_EQ(two.tooltips[2][2], "/下载/乙/三.7z");  // no second separator after one the folder ends with
    for (const auto& cells : two.cells)
        EXPECT_EQ(cells.size(), two.columns.size());

    // An empty list yields no rows but still the five single-folder columns, so no folders at all
    // counts as not several.
    EXPECT_TRUE(recordTable({}).cells.empty());
    EXPECT_EQ(recordTable({}).columns.size(), 5u);
}

TEST(WindowTexts, ThePasswordQuestionNamesTheArchive)
{
    // The flag marks a retry after a wrong password, which changes the wording but still names the
    // archive.
    EXPECT_EQ(passwordQuestion("机密.rar", false), "“机密.rar”需要密码，请输入：");
    EXPECT_EQ(passwordQuestion("机密.rar", true), "密码错误，请重新输入“机密.rar”的密码：");
    // With no other archive waiting, the text is empty rather than a sentence with 0.
    EXPECT_EQ(othersWaitingText(0), "");
    EXPECT_EQ(othersWaitingText(3), "还有 3 个加密压缩包等待密码");
}

TEST(WindowTexts, PasswordListLinesArePasswordsAsTyped)
{
    using Passwords = std::vector<std::string>;
    // Text splits at either "\n" or "\r\n". Empty lines are dropped, surrounding blanks and tabs
    // are kept, and a repeated password is kept once, at its first place.
    const struct {
        const char* text;
        Passwords passwords;
    } cases[] = {
        {"", {}},
        {"one", {"one"}},
        {"one\r\ntwo", {"one", "two"}},
        {"one\ntwo\n", {"one", "two"}},                            // bare line breaks, one at the end
        {"\r\n\r\none\r\n\r\n", {"one"}},                          // empty lines are no passwords
        {"  blank around  \r\n\tx", {"  blank around  ", "\tx"}},  // blanks may belong to one
        {"密码\r\nпароль", {"密码", "пароль"}},
        {"a\nb\na\r\nb", {"a", "b"}},  // a repeat is kept once, where it came first
    };
    for (const auto& c : cases)
        EXPECT_EQ(passwordsFromListText(c.text), c.passwords) << c.text;

    const Passwords list{"a", " b ", "密码"};
    // Joining puts the given separator between passwords only, with none at the end. The default
    // separator is "\n".
    EXPECT_EQ(passwordListText(list, "\r\n"), "a\r\n b \r\n密码");
    EXPECT_EQ(passwordListText(list), "a\n b \n密码");
    // Splitting the joined text gives back the same list, as long as it has no empty or repeated
    // entries.
    EXPECT_EQ(passwordsFromListText(passwordListText(list, "\r\n")), list);
    // Cleaning keeps the order of first appearance, dropping empty entries and later repeats: {"",
    // "x", "y", "x", ""} becomes {"x", "y"}.
    EXPECT_EQ(cleanedPasswords({"", "x", "y", "x", ""}), (Passwords{"x", "y"}));
}

}  // namespace

// When a batch is told of outside the window, and in which words: failures, an archive waiting for
// its password, a batch that went well quickly or slowly, the window in front, one notice a batch.

#include "extract/batch_notices.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "extract/window_texts.h"

namespace {

using namespace std::chrono_literals;
using Kind = SessionStatus::Kind;

class RecordingNotifier final : public Notifier {
public:
    void show(const Notice& notice) override { shown.push_back(notice); }
    std::vector<Notice> shown;
};

// The decision with a clock the test moves and a window the test puts in front or behind.
struct Desk {
    RecordingNotifier notifier;
    std::chrono::steady_clock::time_point now{};
    bool active = false;
    BatchNotices notices{notifier, [this] { return active; }, [this] { return now; }};

    // A pass of one batch: its first archive at work, then its end after seconds.
    void pass(const PassResult& result, std::chrono::seconds took)
    {
        notices.statusChanged({.kind = Kind::working, .archive = "a.zip"});
        now += took;
        notices.statusChanged({.kind = Kind::working, .archive = "b.zip", .percent = 50});
        notices.passEnded(result);
        now += 1s;
    }
};

PassResult result(int batch, BatchCounts counts, std::string firstProblem = {}, FailureReason reason = {})
{
    return {batch, counts, std::move(firstProblem), reason};
}

TEST(BatchNotices, WhenAPassEndsWithTheWindowBehindOthers)
{
    const FailureReason damaged{FailureKind::damaged};
    const FailureReason needsPassword{FailureKind::passwordNeeded};
    struct Case {
        const char* title;
        PassResult result;
        std::chrono::seconds took;
        bool active;
        std::optional<Notice> notice;
    };
    for (const Case& c : {
             Case{"two failures, the first one's reason", result(1, {3, 2, 0}, "x.zip", damaged), 2s, false,
                  Notice{"解压失败", "2 个压缩包解压失败：x.zip（文件损坏）…", NoticeClick::record}},
             Case{"one failure alone, no ellipsis", result(1, {0, 1, 0}, "坏.7z", {FailureKind::missingVolume}), 1s,
                  false, Notice{"解压失败", "1 个压缩包解压失败：坏.7z（分卷不全）", NoticeClick::record}},
             Case{"an archive waits for its password", result(1, {4, 0, 1}, "密.rar", needsPassword), 1s, false,
                  Notice{"等待密码", "1 个压缩包等待密码：密.rar（需要密码）", NoticeClick::passwordPrompt}},
             Case{"failures and a password wait: the question comes forward", result(1, {0, 1, 1}, "x.zip", damaged),
                  1s, false,
                  Notice{"解压失败", "1 个压缩包解压失败，1 个等待密码：x.zip（文件损坏）…",
                         NoticeClick::passwordPrompt}},
             Case{"success within ten seconds", result(1, {5, 0, 0}), 10s, false, std::nullopt},
             Case{"success that took longer", result(1, {5, 0, 0}), 11s, false,
                  Notice{"处理完毕！", "5 个压缩包解压完成", NoticeClick::window}},
             Case{"failures with the window active", result(1, {0, 2, 0}, "x.zip", damaged), 1s, true, std::nullopt},
             Case{"a password wait with the window active", result(1, {0, 0, 1}, "x.rar", needsPassword), 1s, true,
                  std::nullopt},
             Case{"a long success with the window active", result(1, {5, 0, 0}), 60s, true, std::nullopt},
         }) {
        Desk desk;
        desk.active = c.active;
        desk.pass(c.result, c.took);
        if (c.notice) {
            ASSERT_EQ(desk.notifier.shown.size(), 1u) << c.title;
            EXPECT_EQ(desk.notifier.shown[0], *c.notice) << c.title;
        } else {
            EXPECT_TRUE(desk.notifier.shown.empty()) << c.title;
        }
    }
}

TEST(BatchNotices, OneNoticeABatchHoweverManyPassesEndIt)
{
    Desk desk;
    desk.pass(result(1, {0, 0, 1}, "x.rar", {FailureKind::passwordNeeded}), 1s);
    // The password given, a later pass of the same batch fails it: the user has been told already.
    desk.pass(result(1, {0, 1, 0}, "x.rar", {FailureKind::wrongPassword}), 1s);
    ASSERT_EQ(desk.notifier.shown.size(), 1u);
    // The next batch is told of again.
    desk.pass(result(2, {0, 1, 0}, "y.zip", {FailureKind::damaged}), 1s);
    ASSERT_EQ(desk.notifier.shown.size(), 2u);
    EXPECT_EQ(desk.notifier.shown[1].text, "1 个压缩包解压失败：y.zip（文件损坏）");
}

TEST(BatchNotices, ABatchSeenInTheWindowIsToldOfWhenALaterPassOfItEndsBehindOthers)
{
    Desk desk;
    desk.active = true;
    desk.pass(result(1, {1, 0, 1}, "x.rar", {FailureKind::passwordNeeded}), 1s);
    EXPECT_TRUE(desk.notifier.shown.empty());
    desk.active = false;
    desk.pass(result(1, {1, 1, 0}, "x.rar", {FailureKind::wrongPassword}), 1s);
    ASSERT_EQ(desk.notifier.shown.size(), 1u);
    EXPECT_EQ(desk.notifier.shown[0].text, "1 个压缩包解压失败：x.rar（密码错误）");
}

TEST(BatchNotices, ABatchTakesAsLongAsFromItsFirstPassToItsLast)
{
    Desk desk;
    desk.active = true;
    desk.pass(result(7, {3, 0, 1}, "x.rar", {FailureKind::passwordNeeded}), 6s);
    desk.active = false;
    // The password is given 20 s later; its pass alone is short, the batch is not.
    desk.now += 20s;
    desk.pass(result(7, {4, 0, 0}), 1s);
    ASSERT_EQ(desk.notifier.shown.size(), 1u);
    EXPECT_EQ(desk.notifier.shown[0], (Notice{"处理完毕！", "4 个压缩包解压完成", NoticeClick::window}));
}

TEST(BatchNotices, ANewBatchIsTimedFromItsOwnFirstPass)
{
    Desk desk;
    desk.pass(result(1, {2, 0, 0}), 5s);
    desk.now += 60s;
    desk.pass(result(2, {2, 0, 0}), 5s);
    EXPECT_TRUE(desk.notifier.shown.empty());
}

}  // namespace

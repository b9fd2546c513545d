// Texts the Windows window reads and makes: the share read shown on the taskbar button, the
// password question, and the UTF-8 ⇄ UTF-16 crossing every control text goes through.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "common/windows/wide_text.h"
#include "win32/password_prompt.h"
#include "win32/taskbar_progress.h"

using common::utf8Text;
using common::wideText;

namespace {

TEST(WindowTexts, OnlyAShareAtTheEndOfTheLabelShowsOnTheTaskbar)
{
    const struct {
        const char* label;
        std::optional<int> percent;
    } cases[] = {
        {"开始处理：x.7z  37%", 37},
        {"开始处理：x.7z  0%", 0},
        {"开始处理：大 文件.rar  100%", 100},
        {"开始处理：x.7z", std::nullopt},
        {"处理完毕！", std::nullopt},
        {"开始处理：50%", std::nullopt},
        {"开始处理：x 5%", std::nullopt},
        {"开始处理：x  101%", std::nullopt},
        {"开始处理：x  1234%", std::nullopt},
        {"  %", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(percentShownIn(c.label), c.percent) << c.label;
}

TEST(WindowTexts, ThePasswordQuestionNamesTheArchive)
{
    EXPECT_EQ(passwordQuestion("机密.rar", false), "“机密.rar”需要密码，请输入：");
    EXPECT_EQ(passwordQuestion("机密.rar", true), "密码错误，请重新输入“机密.rar”的密码：");
}

TEST(WindowTexts, NamesOutsideAnyCodePageSurviveTheCrossing)
{
    // Chinese, Japanese, Greek, an emoji (a surrogate pair in UTF-16) and blanks.
    const std::string name = "下载 ファイル Ωμέγα 📦.zip";
    const std::wstring wide = wideText(name);
    EXPECT_EQ(wide, L"下载 ファイル Ωμέγα 📦.zip");
    EXPECT_EQ(utf8Text(wide), name);
    EXPECT_EQ(wideText(""), L"");
    EXPECT_EQ(utf8Text(L""), "");
}

}  // namespace

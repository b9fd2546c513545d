// The UTF-8 ⇄ UTF-16 crossing every control text of the Windows window goes through.

#include <gtest/gtest.h>

#include <string>

#include "common/windows/wide_text.h"

using common::utf8Text;
using common::wideText;

namespace {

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

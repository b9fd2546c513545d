// The password list ("密码列表…"): the editor's lines become the passwords as typed. The window
// itself needs a display: tests/win32/window_under_wine.sh opens it from the context menu, types
// into it and checks what 确定 and 取消 leave in the settings file.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/windows/wide_text.h"
#include "win32/password_list_window.h"

using common::utf8Text;

namespace {

using Passwords = std::vector<std::string>;

TEST(PasswordListWindow, LinesArePasswordsAsTyped)
{
    const struct {
        const wchar_t* text;
        Passwords passwords;
    } cases[] = {
        {L"", {}},
        {L"one", {"one"}},
        {L"one\r\ntwo", {"one", "two"}},
        {L"one\ntwo\n", {"one", "two"}},                            // bare line breaks, one at the end
        {L"\r\n\r\none\r\n\r\n", {"one"}},                          // empty lines are no passwords
        {L"  blank around  \r\n\tx", {"  blank around  ", "\tx"}},  // blanks may belong to one
        {L"密码\r\nпароль", {"密码", "пароль"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(passwordsFromListText(c.text), c.passwords) << utf8Text(c.text);

    const Passwords list{"a", " b ", "密码"};
    EXPECT_EQ(passwordListText(list), L"a\r\n b \r\n密码");
    EXPECT_EQ(passwordsFromListText(passwordListText(list)), list);
}

}  // namespace

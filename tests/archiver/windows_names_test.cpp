// The names Windows cannot hold, and what they become: plain text work, so the table runs on every
// system, and the Windows build applies it to every entry (windows/archiver_windows_test.cpp).

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "archiver/windows_names.h"

namespace {

struct NameCase {
    std::string stored;
    std::string written;
};

// Shown by the stored name, escaped, in test names and failures.
void PrintTo(const NameCase& c, std::ostream* out)
{
    *out << ::testing::PrintToString(c.stored);
}

class WindowsSafeName : public ::testing::TestWithParam<NameCase> {};

TEST_P(WindowsSafeName, BecomesANameWindowsHolds)
{
    EXPECT_EQ(archiver::windowsSafeName(GetParam().stored), GetParam().written);
}

INSTANTIATE_TEST_SUITE_P(
    Table, WindowsSafeName,
    ::testing::Values(
        // Device names, in any case, alone or with any extension.
        NameCase{"CON", "_CON"}, NameCase{"con", "_con"}, NameCase{"con.txt", "_con.txt"},
        NameCase{"Prn.log", "_Prn.log"}, NameCase{"AUX", "_AUX"}, NameCase{"nul.tar.gz", "_nul.tar.gz"},
        NameCase{"COM1.tar.gz", "_COM1.tar.gz"}, NameCase{"com9", "_com9"}, NameCase{"LPT9", "_LPT9"},
        NameCase{"lpt1.txt", "_lpt1.txt"}, NameCase{"CONIN$", "_CONIN$"}, NameCase{"conout$.x", "_conout$.x"},
        NameCase{"COM\xC2\xB9", "_COM\xC2\xB9"}, NameCase{"CON .txt", "_CON .txt"},
        // Names that only begin like one, and the numbers Windows does not reserve.
        NameCase{"COM0", "COM0"}, NameCase{"LPT0.txt", "LPT0.txt"}, NameCase{"COM10", "COM10"},
        NameCase{"CONSOLE", "CONSOLE"}, NameCase{"context.txt", "context.txt"}, NameCase{"a.con", "a.con"},
        NameCase{"NULL", "NULL"},
        // Dots and blanks at the end, which Windows would drop.
        NameCase{"a.", "a_"}, NameCase{"a ", "a_"}, NameCase{"a. .", "a___"}, NameCase{"...", "___"},
        NameCase{"a.b", "a.b"}, NameCase{" a", " a"}, NameCase{".hidden", ".hidden"}, NameCase{"con.", "con_"},
        // The characters Windows refuses in a name, and control characters.
        NameCase{"a<b", "a_b"}, NameCase{"a>b", "a_b"}, NameCase{"a:b", "a_b"}, NameCase{"a\"b", "a_b"},
        NameCase{"a|b", "a_b"}, NameCase{"a?b", "a_b"}, NameCase{"a*b", "a_b"}, NameCase{"tab\there", "tab_here"},
        NameCase{std::string("x\x01y\x1fz"), "x_y_z"}, NameCase{"nul:stream", "nul_stream"},
        NameCase{"lpt1?.txt", "lpt1_.txt"},
        // Everything else is kept byte for byte, Chinese names and DEL included.
        NameCase{"中文.txt", "中文.txt"},
        NameCase{"a\x7f"
                 "b",
                 "a\x7f"
                 "b"},
        NameCase{"Readme.TXT", "Readme.TXT"}));

}  // namespace

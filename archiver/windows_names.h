#pragma once
// The names Windows cannot hold, made into names it can: what an entry may be called on Linux
// (CON, "a.", "a<b", a tab) is refused by Windows or means something else there (a device, the
// name without its dot). Pure text work, so it is tested on every system; the Windows build
// applies it to every component of every entry's path (name_cleaning.cpp).

#include <string>

namespace archiver {

// One path component (no "/" or "\" in it) as Windows can store it:
// - the characters < > : " | ? * and the control characters U+0001 to U+001F become "_";
// - dots and blanks at the end become "_" (Windows would drop them, so "a." would land on "a");
// - a device name (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9, also with a superscript
//   digit, CONIN$, CONOUT$), in any letter case, alone or with any extension and blanks before
//   it, gets "_" in front: "con.txt" -> "_con.txt". COM0 and LPT0 are ordinary names.
std::string windowsSafeName(const std::string& component);

}  // namespace archiver

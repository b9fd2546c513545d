#pragma once
// The window program speaks UTF-8 with the extraction and UTF-16 with Windows; these two cross
// between them. Never a code page: names outside any one code page survive.

#include <string>
#include <string_view>

std::wstring toWide(std::string_view utf8);
std::string toUtf8(std::wstring_view wide);

#pragma once
// Fitting a text into a control's width in the control's own font: the label's status loses its
// middle ("解压失败：很长…的名字.zip（文件损坏）"), so its front and its reason always show.

#include <windows.h>

#include <string>

// text as control shows it in at most width pixels: whole when it fits, else with its middle
// replaced by "…".
std::wstring elidedInTheMiddle(HWND control, const std::wstring& text, int width);

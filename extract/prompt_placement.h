#pragma once
// Where a window's password prompt opens: beside the main window, not over its label — to its
// right, else to its left, else below it, so that it stays inside the screen's work area. Both
// windows place their prompt by this; each only measures (in its own pixels) and moves.

namespace prompt_placement {

// A rectangle in screen pixels; right and bottom lie just past it.
struct Area {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

struct Point {
    int x = 0;
    int y = 0;
    bool operator==(const Point&) const = default;
};

// The prompt's top-left corner for a prompt promptWidth wide beside mainWindow, gap pixels away;
// workArea: the screen's room for windows, or an empty area when it is not known (then to the right).
Point besideMainWindow(const Area& mainWindow, int promptWidth, const Area& workArea, int gap);

}  // namespace prompt_placement

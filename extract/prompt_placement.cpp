/*
 * Picks the prompt's corner: right of the main window, else left when the right overflows, else
 * below its left edge. An empty work area keeps the right.
 */
#include "extract/prompt_placement.h"

namespace prompt_placement {

Point besideMainWindow(const Area& mainWindow, int promptWidth, const Area& workArea, int gap)
{
    const bool known = workArea.right > workArea.left && workArea.bottom > workArea.top;
    Point at{mainWindow.right + gap, mainWindow.top};
    if (known && at.x + promptWidth > workArea.right)
        at.x = mainWindow.left - gap - promptWidth;
    if (known && at.x < workArea.left)
        at = {mainWindow.left, mainWindow.bottom + gap};
    return at;
}

}  // namespace prompt_placement

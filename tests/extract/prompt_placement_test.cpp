// The password prompt opens beside the main window, never over its label: right, else left, else
// below, inside the screen's work area.

#include "extract/prompt_placement.h"

#include <gtest/gtest.h>

namespace {

using prompt_placement::Area;
using prompt_placement::besideMainWindow;
using prompt_placement::Point;

TEST(PromptPlacement, RightElseLeftElseBelowTheMainWindow)
{
    const Area screen{0, 0, 1280, 1024};
    struct Case {
        const char* title;
        Area mainWindow;
        Area workArea;
        Point at;
    };
    for (const Case& c : {
             Case{"room on the right", {100, 50, 480, 200}, screen, {488, 50}},
             Case{"no room right, room left", {900, 50, 1280, 200}, screen, {532, 50}},
             Case{"room on neither side", {0, 50, 1280, 200}, screen, {0, 208}},
             Case{"a second screen's work area", {1400, 60, 1780, 210}, {1280, 0, 2560, 1024}, {1788, 60}},
             Case{"the work area not known", {900, 50, 1280, 200}, {}, {1288, 50}},
         }) {
        EXPECT_EQ(besideMainWindow(c.mainWindow, 360, c.workArea, 8), c.at) << c.title;
    }
}

}  // namespace

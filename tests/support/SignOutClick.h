#pragma once
// The main window's sign-out icon (in its left panel) clicked from outside
// the program, as a user does. test_main_window_view checks that the point
// hits the button.
#include "support/ProgramWindows.h"

#include <QPoint>

namespace PN::Test {

// Where the icon is in a main window this high: x from the left edge, y up
// from the bottom.
inline QPoint signOutPoint(int windowHeight)
{
    return QPoint(70, windowHeight - 30);
}

// Clicks the icon in the program's main window.
inline void clickSignOut(const SProgramWindow& mainWindow)
{
    // The pointer leaves the point first: a move there that moves nothing
    // would hold the synchronous click until xdotool gives up.
    ProgramWindows::xdotool({QStringLiteral("mousemove"), QStringLiteral("0"), QStringLiteral("0")});
    ProgramWindows::click(mainWindow, signOutPoint(mainWindow.geometry.height()));
}

} // namespace PN::Test

#pragma once
// Where the left panel's sign-out icon is in the main window, for clicks from
// outside the program (xdotool): x from the left edge, y up from the bottom.
// test_main_window_view checks that the point hits the button.
#include <QPoint>

namespace PN::Test {

inline QPoint signOutPoint(int windowHeight)
{
    return QPoint(70, windowHeight - 30);
}

} // namespace PN::Test

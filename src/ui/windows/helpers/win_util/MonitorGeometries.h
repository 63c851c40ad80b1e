#pragma once
// The monitor layout as the desktop's toolkit (GDK) reports it, for placing
// windows. Main thread only.
#include <QRect>
#include <vector>

namespace PN::System {

// Monitor rectangles as GDK reports them; empty without a GDK screen.
std::vector<QRect> monitorGeometries();

} // namespace PN::System

namespace Util {

// The monitors in the logical pixels that windows are placed in.
std::vector<QRect> screenGeometries();

} // namespace Util

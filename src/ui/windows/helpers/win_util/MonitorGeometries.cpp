// GTK before any Qt header: Qt's "signals" macro clashes with GLib's headers.
#include <gtk/gtk.h>

#include "ui/windows/helpers/win_util/MonitorGeometries.h"

#include <QGuiApplication>
#include <QScreen>

namespace PN::System {

std::vector<QRect> monitorGeometries()
{
    std::vector<QRect> geometries;
    GdkScreen* screen = gdk_screen_get_default();
    if (!screen) return geometries;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    const int count = gdk_screen_get_n_monitors(screen);
    for (int index = 0; index < count; ++index) {
        GdkRectangle rect;
        gdk_screen_get_monitor_geometry(screen, index, &rect);
        geometries.emplace_back(rect.x, rect.y, rect.width, rect.height);
    }
    G_GNUC_END_IGNORE_DEPRECATIONS
    return geometries;
}

} // namespace PN::System

namespace Util {

namespace {
// The toolkit reports monitors in device pixels; Qt places windows in the
// logical pixels of each screen, whose origin stays where it is. A monitor on no
// screen of Qt's is kept as it is.
QRect toLogicalPixels(const QRect& monitor)
{
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect logical = screen->geometry();
        const double ratio = screen->devicePixelRatio();
        const QRect device(logical.topLeft(), QSize(qRound(logical.width() * ratio), qRound(logical.height() * ratio)));
        if (!device.contains(monitor.center()))
            continue;
        const QPoint offset = monitor.topLeft() - device.topLeft();
        return QRect(logical.left() + qRound(offset.x() / ratio), logical.top() + qRound(offset.y() / ratio),
                     qRound(monitor.width() / ratio), qRound(monitor.height() / ratio));
    }
    return monitor;
}
} // namespace

std::vector<QRect> screenGeometries()
{
    std::vector<QRect> monitors = PN::System::monitorGeometries();
    for (QRect& monitor : monitors)
        monitor = toLogicalPixels(monitor);
    return monitors;
}

} // namespace Util

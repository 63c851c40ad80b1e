#include "ui/windows/CWindowDelegate_Lin.h"

#include "ui/windows/CAbstractWindow.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSet>
#include <QTimer>

#include <cmath>

namespace {

// Halves away from zero.
int roundAway(double value)
{
    return int(std::lround(value));
}

QRect toDevicePixels(const QRect& rect, qreal ratio)
{
    return QRect(roundAway(rect.x() * ratio), roundAway(rect.y() * ratio), roundAway(rect.width() * ratio),
                 roundAway(rect.height() * ratio));
}

} // namespace

CWindowDelegate_Lin::CWindowDelegate_Lin(QObject* parent)
    : CBasicWindowDelegate(parent)
{
    // On removal the ratios are examined first, then the assignments cleared.
    connect(qGuiApp, &QGuiApplication::screenAdded, this, &CWindowDelegate_Lin::checkScreensDPR);
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, &CWindowDelegate_Lin::checkScreensDPR);
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, &CWindowDelegate_Lin::resetWindowsAssignMap);
    checkScreensDPR();
}

void CWindowDelegate_Lin::checkScreensDPR()
{
    QSet<qreal> ratios;
    for (const QScreen* screen : QGuiApplication::screens())
        ratios.insert(screen->devicePixelRatio());
    m_mixedDevicePixelRatios = ratios.size() > 1;
}

void CWindowDelegate_Lin::resetWindowsAssignMap()
{
    m_windowScreens.clear();
}

QScreen* CWindowDelegate_Lin::screenOf(const CAbstractWindow& window) const
{
    const QRect windowRect = toDevicePixels(window.frameGeometry(), window.devicePixelRatio());
    QMap<qint64, QScreen*> overlaps;
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect screenRect = toDevicePixels(screen->geometry(), screen->devicePixelRatio());
        if (screenRect.contains(windowRect))
            return screen;
        const QRect common = screenRect.intersected(windowRect);
        if (!common.isEmpty())
            overlaps.insert(qint64(common.width()) * common.height(), screen);
    }
    if (overlaps.isEmpty())
        return nullptr;
    if (overlaps.size() == 1)
        return overlaps.first();
    // A window straddling screens stays with the one it belongs to while it touches it.
    QScreen* assigned = m_windowScreens.value(window.windowType(), nullptr);
    for (QScreen* screen : overlaps)
        if (screen == assigned)
            return assigned;
    return overlaps.last();
}

void CWindowDelegate_Lin::windowMoveEvent(CAbstractWindow& window, QMoveEvent*)
{
    if (!m_mixedDevicePixelRatios)
        return;
    QScreen* screen = screenOf(window);
    if (!screen)
        return;
    const WindowType type = window.windowType();
    if (!m_windowScreens.contains(type)) {
        m_windowScreens.insert(type, screen);   // the first move only records
        return;
    }
    QScreen* previous = m_windowScreens.value(type);
    if (previous == screen || !m_adjustmentDone.value(type, true))
        return;

    const qreal oldRatio = previous->devicePixelRatio();
    const qreal newRatio = screen->devicePixelRatio();
    if (oldRatio != newRatio) {
        const qreal factor = newRatio / oldRatio;
        const QSize size = window.size();
        window.resizeWidget(QSize(roundAway(size.width() * factor), roundAway(size.height() * factor)));
        // The resize itself may move the window; it must not rescale again at once.
        m_adjustmentDone.insert(type, false);
        QTimer::singleShot(m_rescaleGuardMs, this, [this, type] { m_adjustmentDone.insert(type, true); });
    }
    m_windowScreens.insert(type, screen);
}

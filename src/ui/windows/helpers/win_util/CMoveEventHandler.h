#pragma once
// Drags a frameless window by the left mouse button pressed anywhere on it and
// keeps it within the area the monitors cover: the window may slide along the
// outer edges of that area but not leave it (unless moving freely).
#include <QLineF>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <functional>
#include <vector>

class CMoveEventHandler : public QObject
{
    Q_OBJECT

public:
    using MonitorGeometries = std::function<std::vector<QRect>()>;

    CMoveEventHandler(QObject* parent, bool freeMove);

    bool eventFilter(QObject* watched, QEvent* event) override;

    // The monitor rectangles (full geometry, inclusive edges); by default those
    // the desktop reports. Tests give their own layout.
    void setMonitorGeometries(MonitorGeometries source);

    // One edge of the monitors' outer boundary.
    struct SEdge
    {
        bool horizontal = false;
        bool farSide = false;   // bottom or right edge
        int fixed = 0;          // y of a horizontal edge, x of a vertical one
        int start = 0;          // span, inclusive
        int end = 0;
        QLineF line;
    };

    // The outer boundary of the union of the monitors.
    static std::vector<SEdge> outerBoundary(const std::vector<QRect>& monitors);
    // Where a frame of frameSize at `last` may go when asked to go to `requested`.
    static QPoint limitMove(const QPoint& last, const QPoint& requested, const QSize& frameSize,
                            const std::vector<QRect>& monitors);

private:
    QPoint m_pressOffset;
    QPoint m_lastPosition;
    bool m_freeMove = false;
    MonitorGeometries m_monitorGeometries;
};

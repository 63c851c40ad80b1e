/*
 * Moves a window with the mouse and, unless it moves freely, stops it at the outer edges of the
 * monitors. A press records where the window was grabbed; each mouse move turns the cursor
 * position into a wanted position, which limitMove cuts down before the window goes there.
 * limitMove works from outerBoundary, which takes the four sides of each monitor, removes the
 * parts where two monitors touch and joins what continues. The last position is the start of each
 * step's path, so it is also updated when the window is moved by other means.
 */
#include "ui/windows/helpers/win_util/CMoveEventHandler.h"

#include "ui/windows/helpers/win_util/MonitorGeometries.h"

#include <QMouseEvent>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

using SEdge = CMoveEventHandler::SEdge;

SEdge makeEdge(bool horizontal, bool farSide, int fixed, int start, int end)
{
    SEdge edge;
    edge.horizontal = horizontal;
    edge.farSide = farSide;
    edge.fixed = fixed;
    edge.start = start;
    edge.end = end;
    // Derived here from the same numbers as the span; cut and joined edges are built through this
    // function again, so the line always matches them.
    edge.line = horizontal ? QLineF(start, fixed, end, fixed) : QLineF(fixed, start, fixed, end);
    return edge;
}

// The parts of [start, end] outside [cutStart, cutEnd].
std::vector<std::pair<int, int>> subtractSpan(int start, int end, int cutStart, int cutEnd)
{
    std::vector<std::pair<int, int>> parts;
    // No overlap: the span stays whole.
    if (cutEnd < start || cutStart > end)
        return {{start, end}};
    // Cutting [40, 60] out of [0, 100] leaves [0, 39] and [61, 100]; a cut that covers the whole
    // span leaves nothing.
    if (start < cutStart)
        parts.emplace_back(start, cutStart - 1);
    if (end > cutEnd)
        parts.emplace_back(cutEnd + 1, end);
    return parts;
}

// Removes from every edge the parts that face an edge of a touching monitor.
std::vector<SEdge> removeFacingParts(const std::vector<SEdge>& edges)
{
    std::vector<SEdge> result;
    // Two 1920 pixel wide monitors side by side have a right edge at x 1919 and a left edge at x
    // 1920. Each is compared with the untouched input list, so both lose the shared part.
    for (const SEdge& edge : edges) {
        std::vector<std::pair<int, int>> spans{{edge.start, edge.end}};
        for (const SEdge& other : edges) {
            if (other.horizontal != edge.horizontal || other.farSide == edge.farSide)
                continue;
            // A near edge one pixel beyond a far edge: the monitors touch there.
            const bool facing = edge.farSide ? other.fixed == edge.fixed + 1 : other.fixed == edge.fixed - 1;
            if (!facing)
                continue;
            // Each facing edge cuts what the earlier ones left, so a long edge beside several
            // small monitors can end up in several pieces or none.
            std::vector<std::pair<int, int>> rest;
            for (const auto& span : spans)
                for (const auto& part : subtractSpan(span.first, span.second, other.start, other.end))
                    rest.push_back(part);
            spans = std::move(rest);
        }
        for (const auto& span : spans)
            result.push_back(makeEdge(edge.horizontal, edge.farSide, edge.fixed, span.first, span.second));
    }
    return result;
}

std::vector<SEdge> joinContinuingEdges(std::vector<SEdge> edges)
{
    // Sorting brings edges on the same line together in order of their start, so comparing with
    // the last joined edge is enough below.
    std::sort(edges.begin(), edges.end(), [](const SEdge& x, const SEdge& y) {
        return std::tie(x.horizontal, x.farSide, x.fixed, x.start) < std::tie(y.horizontal, y.farSide, y.fixed, y.start);
    });
    std::vector<SEdge> joined;
    for (const SEdge& edge : edges) {
        if (!joined.empty()) {
            SEdge& last = joined.back();
            // Spans are inclusive, so [0, 1919] and [1920, 3839] have no pixel between them and
            // become [0, 3839].
            if (last.horizontal == edge.horizontal && last.farSide == edge.farSide && last.fixed == edge.fixed
                && edge.start <= last.end + 1) {
                // The larger end is kept because the next edge may lie wholly inside the last one.
                last = makeEdge(last.horizontal, last.farSide, last.fixed, last.start, std::max(last.end, edge.end));
                continue;
            }
        }
        joined.push_back(edge);
    }
    return joined;
}

// The corners of a frame at pos, inclusive pixel coordinates.
std::vector<QPoint> frameCorners(const QPoint& pos, const QSize& size)
{
    const int right = pos.x() + size.width() - 1;
    const int bottom = pos.y() + size.height() - 1;
    return {pos, QPoint(right, pos.y()), QPoint(pos.x(), bottom), QPoint(right, bottom)};
}

// The part of the displacement `wanted` along one axis that no corner path needs
// to cross an edge outward for.
int allowedDisplacement(bool horizontalMove, int wanted, const QPoint& pos, const QSize& size,
                        const std::vector<SEdge>& edges)
{
    int allowed = wanted;
    for (const QPoint& corner : frameCorners(pos, size)) {
        const int from = horizontalMove ? corner.x() : corner.y();
        const int across = horizontalMove ? corner.y() : corner.x();
        const int to = from + wanted;
        for (const SEdge& edge : edges) {
            // Horizontal paths are stopped by vertical edges and vice versa.
            if (edge.horizontal == horizontalMove || across < edge.start || across > edge.end)
                continue;
            // Only leaving through an edge counts. A corner that is already outside may come back
            // in, and one exactly on the edge pixel is still inside.
            const bool crossesOutward = edge.farSide ? (from <= edge.fixed && to > edge.fixed)
                                                     : (from >= edge.fixed && to < edge.fixed);
            // The nearest edge wins over all corners. With a right edge at 1919, a corner at 1900
            // that wants to go 50 to the right gets 19.
            if (crossesOutward && std::abs(edge.fixed - from) < std::abs(allowed))
                allowed = edge.fixed - from;
        }
    }
    return allowed;
}

bool liesWithinMonitors(const QRect& frame, const std::vector<QRect>& monitors)
{
    // A frame spread over two monitors still counts as within them, since its shares add up to the
    // whole area. The sums are 64 bit so that large areas do not overflow.
    qint64 covered = 0;
    for (const QRect& monitor : monitors) {
        const QRect part = frame.intersected(monitor);
        if (!part.isEmpty())
            covered += qint64(part.width()) * part.height();
    }
    return covered == qint64(frame.width()) * frame.height();
}

} // namespace

CMoveEventHandler::CMoveEventHandler(QObject* parent, bool freeMove)
    : QObject(parent)
    , m_freeMove(freeMove)
    , m_monitorGeometries(&Util::screenGeometries)
{
}

void CMoveEventHandler::setMonitorGeometries(MonitorGeometries source)
{
    m_monitorGeometries = std::move(source);
}

bool CMoveEventHandler::eventFilter(QObject* watched, QEvent* event)
{
    auto* window = qobject_cast<QWidget*>(watched);
    if (!window)
        return QObject::eventFilter(watched, event);

    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // A press that does not report the left button as held is passed on.
        // CWinUtil::simulateMouseClick sends such a press, so a simulated click reaches the widget
        // instead of starting a drag.
        if (mouse->button() != Qt::LeftButton || !(mouse->buttons() & Qt::LeftButton))
            return false;
        // The distance from the frame's corner to the cursor; subtracting it at each move keeps
        // the grabbed point under the cursor.
        m_pressOffset = mouse->globalPosition().toPoint() - window->frameGeometry().topLeft();
        // A null point is (0, 0), the value before anything was recorded. A window that really is
        // there just has the same position read again.
        if (m_lastPosition.isNull())
            m_lastPosition = window->pos();
        return true;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (!(mouse->buttons() & Qt::LeftButton))
            return false;
        QPoint target = mouse->globalPosition().toPoint() - m_pressOffset;
        // The monitors are asked for at each step, so a layout changed during a drag takes effect
        // at once.
        if (!m_freeMove)
            target = limitMove(m_lastPosition, target, window->frameGeometry().size(), m_monitorGeometries());
        m_lastPosition = target;
        window->move(target);
        return true;
    }
    case QEvent::Move:
        // Moves made by other code or by the window manager arrive here too; without this the next
        // drag would measure its path from an outdated place.
        m_lastPosition = window->pos();
        return false;
    default:
        return false;
    }
}

std::vector<CMoveEventHandler::SEdge> CMoveEventHandler::outerBoundary(const std::vector<QRect>& monitors)
{
    std::vector<SEdge> edges;
    for (const QRect& m : monitors) {
        // An empty rectangle has no sides to stop at.
        if (m.isEmpty())
            continue;
        edges.push_back(makeEdge(true, false, m.top(), m.left(), m.right()));
        edges.push_back(makeEdge(true, true, m.bottom(), m.left(), m.right()));
        edges.push_back(makeEdge(false, false, m.left(), m.top(), m.bottom()));
        edges.push_back(makeEdge(false, true, m.right(), m.top(), m.bottom()));
    }
    // Cut before joining, so that only the parts that remain outer edges are merged.
    return joinContinuingEdges(removeFacingParts(edges));
}

QPoint CMoveEventHandler::limitMove(const QPoint& last, const QPoint& requested, const QSize& frameSize,
                                    const std::vector<QRect>& monitors)
{
    // A target that fits entirely is granted without looking at the path, so a fast drag may jump
    // over a corner between monitors. With no monitors known there is nothing to limit.
    if (monitors.empty() || liesWithinMonitors(QRect(requested, frameSize), monitors))
        return requested;

    const std::vector<SEdge> edges = outerBoundary(monitors);
    const QPoint wanted = requested - last;
    // Each axis is first tried alone from the last position, to find which can move further.
    int dx = allowedDisplacement(true, wanted.x(), last, frameSize, edges);
    int dy = allowedDisplacement(false, wanted.y(), last, frameSize, edges);

    // Slide: the larger allowed move first, then the other axis tested again from there.
    if (std::abs(dx) >= std::abs(dy))
        dy = allowedDisplacement(false, wanted.y(), last + QPoint(dx, 0), frameSize, edges);
    else
        dx = allowedDisplacement(true, wanted.x(), last + QPoint(0, dy), frameSize, edges);
    // On a 1920 x 1080 monitor, a 400 x 300 frame at (1500, 700) asked to go to (1600, 760) wants
    // (100, 60). Its right side at 1899 may go only 20, the downward 60 is free, so it slides to
    // (1520, 760).
    return last + QPoint(dx, dy);
}

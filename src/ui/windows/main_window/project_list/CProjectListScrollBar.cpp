/*
 * Gives feedback only: each handler changes the cursor shape or a dynamic style property and then
 * hands the event to QScrollBar, which does the scrolling itself.
 */
#include "ui/windows/main_window/project_list/CProjectListScrollBar.h"

#include "ui/windows/helpers/win_util/CWinUtil.h"

#include <QMouseEvent>

CProjectListScrollBar::CProjectListScrollBar(Qt::Orientation orientation, QWidget* parent)
    : QScrollBar(orientation, parent)
{
}

void CProjectListScrollBar::enterEvent(QEnterEvent* event)
{
    setCursor(Qt::OpenHandCursor);
    CWinUtil::setStyleProperty(this, m_hoveredProperty, true);
    QScrollBar::enterEvent(event);
}

void CProjectListScrollBar::leaveEvent(QEvent* event)
{
    setCursor(Qt::ArrowCursor);
    CWinUtil::setStyleProperty(this, m_hoveredProperty, false);
    QScrollBar::leaveEvent(event);
}

void CProjectListScrollBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        setCursor(Qt::ClosedHandCursor);
        CWinUtil::setStyleProperty(this, m_pressedProperty, true);
    }
    QScrollBar::mousePressEvent(event);
}

void CProjectListScrollBar::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // Qt keeps sending mouse events to the pressed widget, so the button can come up with the
        // pointer far outside the bar; the position decides between the open hand and the plain
        // arrow.
        setCursor(rect().contains(event->position().toPoint()) ? Qt::OpenHandCursor : Qt::ArrowCursor);
        CWinUtil::setStyleProperty(this, m_pressedProperty, false);
    }
    QScrollBar::mouseReleaseEvent(event);
}

#include "ui/windows/CBasicWindowQt.h"

#include "ui/windows/CBasicWindowDelegate.h"
#include "ui/windows/helpers/win_util/CWinUtil.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QShowEvent>
#include <QScopedValueRollback>
#include <QScreen>

#include <algorithm>
#include <cmath>

CBasicWindowQt::CBasicWindowQt(QWidget* parent)
    : QWidget(parent)
{
    // Centred on the primary screen's size; its origin is deliberately not added.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move((area.width() - width()) / 2, (area.height() - height()) / 2);
    }
    setWindowFlags(Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
}

CBasicWindowQt::~CBasicWindowQt() = default;

void CBasicWindowQt::close()
{
    // Closing sends a close event, and a window whose closeEvent closes (so
    // that the title bar's close takes the same way) comes back here: the
    // close that runs is the only one, logged once.
    if (m_closing)
        return;
    const QScopedValueRollback<bool> closing(m_closing, true);
    CWinUtil::logWindowEvent(QStringLiteral("Closing"), windowType(), QVariant());
    if (m_delegate)
        m_delegate->closeWindow(*this);
    QWidget::close();
}

bool CBasicWindowQt::isVisible() const
{
    return m_delegate ? m_delegate->isWindowVisible(const_cast<CBasicWindowQt&>(*this)) : QWidget::isVisible();
}

void CBasicWindowQt::show()
{
    if (!isVisible())
        QWidget::show();
}

void CBasicWindowQt::init()
{
    if (m_delegate)
        m_delegate->initWindow(*this);
}

void CBasicWindowQt::setDelegate(const std::shared_ptr<CBasicWindowDelegate>& delegate)
{
    m_delegate = delegate;
}

void CBasicWindowQt::mousePressEvent(QMouseEvent* event)
{
    // Halves away from zero.
    const QPointF pos = event->position();
    emit clicked(QPoint(int(std::lround(pos.x())), int(std::lround(pos.y()))));
    QWidget::mousePressEvent(event);
}

void CBasicWindowQt::moveEvent(QMoveEvent* event)
{
    if (m_delegate)
        m_delegate->windowMoveEvent(*this, event);
    else
        QWidget::moveEvent(event);
}

void CBasicWindowQt::showEvent(QShowEvent* event)
{
    if (m_keptInsideAvailableArea && !event->spontaneous())
        moveInsideAvailableArea();
    if (m_delegate)
        m_delegate->windowShowEvent(*this, event);
    else
        QWidget::showEvent(event);
}

// The first position was computed for the size a window has before its own
// (and in logical pixels of the primary screen): a window that grew since, or a
// scaled screen, would leave part of it off the available area.
void CBasicWindowQt::moveInsideAvailableArea()
{
    const QRect frame = frameGeometry();
    const QScreen* screen = QGuiApplication::screenAt(frame.center());
    if (!screen)
        screen = this->screen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // Too large a window keeps its left and top edges on the area.
    const int x = std::max(area.left(), std::min(frame.left(), area.right() + 1 - frame.width()));
    const int y = std::max(area.top(), std::min(frame.top(), area.bottom() + 1 - frame.height()));
    if (x != frame.left() || y != frame.top())
        move(x, y);
}

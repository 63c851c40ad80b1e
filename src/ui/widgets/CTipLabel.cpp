/*
 * Implements the tip window from creation to deletion. Text and size are set by reuseTip, which
 * also starts the expiry timer; placeTip then needs that size to fit the tip on the screen. An
 * event filter on the whole application and two timers decide when the tip goes, and both ways end
 * in hideTipImmediately. The label registers itself in s_instance, and its destructor clears that
 * pointer.
 */
#include "ui/widgets/CTipLabel.h"

#include "core/logging/Log.h"
#include "ui/widgets/CToolTip.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QStyleOption>
#include <QStylePainter>
#include <QTimerEvent>

CTipLabel* CTipLabel::s_instance = nullptr;

namespace {
constexpr int kHideDelay = 300;
constexpr int kDefaultDisplayTime = 10000;
constexpr int kPerCharacter = 40;
constexpr int kFreeCharacters = 100;
} // namespace

CTipLabel::CTipLabel(const QString& text, const QPoint& pos, QWidget* w, int displayTime)
    : QLabel(w, Qt::ToolTip | Qt::BypassGraphicsProxyWidget)
{
    // The old tip's destructor sets s_instance to null, so the new tip may register only after the
    // delete.
    delete s_instance;
    s_instance = this;

    setForegroundRole(QPalette::ToolTipText);
    setBackgroundRole(QPalette::ToolTipBase);
    setPalette(CToolTip::palette());
    ensurePolished();
    setMargin(1 + style()->pixelMetric(QStyle::PM_ToolTipLabelFrameWidth, nullptr, this));
    setFrameStyle(QFrame::NoFrame);
    setAlignment(Qt::AlignLeft);
    setIndent(1);
    qApp->installEventFilter(this);
    // The style gives the opacity as 0 to 255, while the window expects 0.0 to 1.0.
    setWindowOpacity(style()->styleHint(QStyle::SH_ToolTipLabel_Opacity, nullptr, this) / 255.0);
    setMouseTracking(true);
    // Comes last because the size hint depends on the font, margin and indent set above.
    reuseTip(text, displayTime, pos);
}

CTipLabel::~CTipLabel()
{
    if (s_instance == this)
        s_instance = nullptr;
}

void CTipLabel::restartExpireTimer(int displayTime)
{
    int time = displayTime;
    // Zero and negative times both select the default. A text of 150 characters gets 10000 + 40 *
    // 50 = 12000 ms.
    if (time <= 0)
        time = kDefaultDisplayTime + kPerCharacter * qMax(0, int(text().length()) - kFreeCharacters);
    m_expireTimer.start(time, this);
    m_expireDeadline = QDeadlineTimer(time);
    // Cancels a pending hide, so a tip reused while it is about to vanish stays for its full time.
    m_hideTimer.stop();
}

void CTipLabel::reuseTip(const QString& text, int displayTime, const QPoint& pos)
{
    Q_UNUSED(pos);
    // Only rich text wraps; plain text keeps its own line breaks.
    setWordWrap(Qt::mightBeRichText(text));
    setText(text);
    QSize size = sizeHint() + QSize(1, 0);
    const QFontMetrics metrics(font());
    if (metrics.descent() == 2 && metrics.ascent() >= 11)
        size.rheight() += 1;
    resize(size);
    restartExpireTimer(displayTime);
}

void CTipLabel::hideTip()
{
    // A running countdown is not restarted, so repeated leave or move events cannot put off the
    // hiding.
    if (!m_hideTimer.isActive())
        m_hideTimer.start(kHideDelay, this);
}

void CTipLabel::hideTipImmediately()
{
    close();
    // This runs inside the label's own event filter and timer handler, so the object must outlive
    // the call. Until it is deleted, s_instance still points to the closed label.
    deleteLater();
}

void CTipLabel::setTipRect(QWidget* w, const QRect& rect)
{
    // The rectangle is in the widget's coordinates and means nothing without one. A refused call
    // keeps the previous widget and rectangle.
    if (!rect.isNull() && !w) {
        logWarning("CToolTip::setTipRect: Cannot pass null widget if rect is set");
        return;
    }
    m_widget = w;
    m_rect = rect;
}

void CTipLabel::placeTip(const QPoint& pos, QWidget* w)
{
    QScreen* screen = w ? w->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->geometry() : QRect();
    QPoint p = pos + QPoint(2, 16);
    // Flips the tip to the left of the pointer. On a screen 1920 wide starting at 0, a tip 200
    // wide for x = 1800 starts at 1802, would end at 2002, and moves to 1802 - 204 = 1598.
    if (p.x() + width() > area.x() + area.width())
        p.rx() -= 4 + width();
    if (p.y() + height() > area.y() + area.height())
        p.ry() -= 24 + height();
    // The flips may overshoot, so the position is clamped as well. The left edge is checked after
    // the right one and wins for a tip wider than the screen; the bottom is checked last and wins
    // for one that is too tall.
    if (p.y() < area.y())
        p.setY(area.y());
    if (p.x() + width() > area.x() + area.width())
        p.setX(area.x() + area.width() - width());
    if (p.x() < area.x())
        p.setX(area.x());
    if (p.y() + height() > area.y() + area.height())
        p.setY(area.y() + area.height() - height());
    move(p);
}

bool CTipLabel::tipChanged(const QPoint& pos, const QString& text, QObject* o) const
{
    if (text != this->text())
        return true;
    if (o != m_widget)
        return true;
    // pos must be in the widget's coordinates, like m_rect. A null rectangle never makes the tip
    // count as changed.
    return !m_rect.isNull() && !m_rect.contains(pos);
}

bool CTipLabel::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Leave:
        hideTip();
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
        hideTipImmediately();
        break;
    case QEvent::MouseMove:
        // The event's position is relative to the watched object, so it can be compared with
        // m_rect only when that object is the tip's widget.
        if (watched == m_widget && !m_rect.isNull()
            && !m_rect.contains(static_cast<QMouseEvent*>(event)->position().toPoint()))
            hideTip();
        break;
    default:
        break;
    }
    // The filter only observes; the event still reaches its target.
    return false;
}

void CTipLabel::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_rect.isNull()) {
        // Here the pointer is over the tip itself, so the position goes through global coordinates
        // into those of the widget.
        QPoint pos = event->globalPosition().toPoint();
        if (m_widget)
            pos = m_widget->mapFromGlobal(pos);
        if (!m_rect.contains(pos))
            hideTip();
    }
    QLabel::mouseMoveEvent(event);
}

void CTipLabel::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_hideTimer.timerId() || event->timerId() == m_expireTimer.timerId()) {
        m_hideTimer.stop();
        m_expireTimer.stop();
        hideTipImmediately();
        return;
    }
    QLabel::timerEvent(event);
}

void CTipLabel::paintEvent(QPaintEvent* event)
{
    QStylePainter painter(this);
    QStyleOptionFrame option;
    option.initFrom(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPrimitive(QStyle::PE_PanelTipLabel, option);
    // The style's panel lies under the text. This painter must end before QLabel opens its own on
    // the same widget.
    painter.end();
    QLabel::paintEvent(event);
}

void CTipLabel::resizeEvent(QResizeEvent* event)
{
    QStyleHintReturnMask mask;
    QStyleOption option;
    option.initFrom(this);
    if (style()->styleHint(QStyle::SH_ToolTip_Mask, &option, this, &mask))
        setMask(mask.region);
    QLabel::resizeEvent(event);
}

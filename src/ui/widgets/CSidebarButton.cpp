/*
 * Lays an icon over a caption and publishes its state as the dynamic properties "selected" and
 * "hover", set through CWinUtil. Pointer events set the hover flag; a left press selects the
 * button and reports the click. The full caption is kept in m_text, and what the label shows is
 * computed from it again after a change of text or elide mode, and on a resize while eliding is
 * on.
 */
#include "ui/widgets/CSidebarButton.h"

#include "ui/widgets/CTooltipShowFilter.h"
#include "ui/widgets/CUniversalIconWidget.h"
#include "ui/windows/helpers/win_util/CWinUtil.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace {
constexpr int kCaptionPadding = 10;
constexpr double kOpaque = 0.99;
} // namespace

CSidebarButton::CSidebarButton(QWidget* parent)
    : CCustomWidget(parent)
    , m_icon(new CUniversalIconWidget(this))
    , m_caption(new QLabel(this))
{
    setObjectName(QStringLiteral("c_sidebarButton"));
    setMouseTracking(true);
    m_icon->load(QString());
    m_caption->setAlignment(Qt::AlignHCenter);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 10, 0, 10);
    layout->setSpacing(0);
    layout->addWidget(m_icon, 3, Qt::AlignCenter);
    layout->addWidget(m_caption, 1, Qt::AlignHCenter | Qt::AlignBottom);

    m_caption->installEventFilter(new CTooltipShowFilter(this));
    CWinUtil::setStyleProperty(this, "selected", false);
    CWinUtil::setStyleProperty(this, "hover", false);
}

void CSidebarButton::setSvgIcon(const QString& path, const QSize& size)
{
    m_icon->setFixedSize(size);
    m_icon->load(path);
}

void CSidebarButton::setIcon(const QPixmap& pixmap, const QSize& size)
{
    m_icon->setFixedSize(size);
    m_icon->setPixmap(pixmap);
}

void CSidebarButton::setText(const QString& text)
{
    m_text = text;
    showCaption();
}

void CSidebarButton::setTextElideMode(Qt::TextElideMode mode)
{
    m_elideMode = mode;
    showCaption();
}

void CSidebarButton::setTextFormat(Qt::TextFormat format)
{
    m_caption->setTextFormat(format);
}

void CSidebarButton::setToolTip(const QString& text)
{
    // The tooltip goes to the caption, the widget on which the constructor installed the tooltip
    // filter.
    m_caption->setToolTip(text);
}

void CSidebarButton::showCaption()
{
    // Elided text has to fit the width less the padding, so a 90 pixel button leaves 80 for it.
    if (m_elideMode == Qt::ElideNone)
        m_caption->setText(m_text);
    else
        m_caption->setText(m_caption->fontMetrics().elidedText(m_text, m_elideMode, width() - kCaptionPadding));
    // Screen readers get the full text, not the shortened one.
    setAccessibleName(m_text);
}

// No method of this class calls deselect(), so the selected flag stays until a caller clears it.
void CSidebarButton::select()
{
    CWinUtil::setStyleProperty(this, "selected", true);
}

void CSidebarButton::deselect()
{
    CWinUtil::setStyleProperty(this, "selected", false);
}

double CSidebarButton::opacity() const
{
    return m_opacityEffect ? m_opacityEffect->opacity() : 1.0;
}

void CSidebarButton::setOpacity(double opacity)
{
    // Values from 0.99 up count as opaque, so 0.995 removes the effect and opacity() then reports
    // 1.0.
    if (opacity >= kOpaque) {
        // An effect, even at full opacity, renders through an offscreen buffer.
        setGraphicsEffect(nullptr);
        // setGraphicsEffect() has deleted the old effect, so the pointer must be cleared with it.
        m_opacityEffect = nullptr;
        return;
    }
    if (!m_opacityEffect) {
        m_opacityEffect = new QGraphicsOpacityEffect(this);
        setGraphicsEffect(m_opacityEffect);
    }
    m_opacityEffect->setOpacity(opacity);
}

void CSidebarButton::enterEvent(QEnterEvent* event)
{
    if (!property("selected").toBool())
        setCursor(Qt::PointingHandCursor);
    CWinUtil::setStyleProperty(this, "hover", true);
    CCustomWidget::enterEvent(event);
}

void CSidebarButton::leaveEvent(QEvent* event)
{
    setCursor(Qt::ArrowCursor);
    CWinUtil::setStyleProperty(this, "hover", false);
    CCustomWidget::leaveEvent(event);
}

void CSidebarButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // Selected before the signal goes out, so a listener already finds the new state.
        select();
        emit clicked();
    }
    CCustomWidget::mousePressEvent(event);
}

void CSidebarButton::resizeEvent(QResizeEvent* event)
{
    CCustomWidget::resizeEvent(event);
    if (m_elideMode != Qt::ElideNone)
        showCaption();
}

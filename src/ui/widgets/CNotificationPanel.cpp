/*
 * Runs one animation group that grows the panel, pauses for the display time and shrinks it again.
 * A new message stops whatever is running, goes back to zero height at the top and starts the
 * group afresh, so messages replace each other and are not queued. The natural end and the close
 * button both finish in collapse().
 */
#include "ui/widgets/CNotificationPanel.h"

#include "core/common/Helpers.h"

#include <QPauseAnimation>
#include <QPropertyAnimation>
#include <QSequentialAnimationGroup>

namespace {

constexpr int kShowDuration = 250;
constexpr int kHideDuration = 200;

// Read once and shared by every panel.
const QString& successStyle()
{
    static const QString style =
        QString::fromUtf8(Util::readFile(QStringLiteral(":/qss/notification_panel_success.qss")));
    return style;
}

const QString& errorStyle()
{
    static const QString style =
        QString::fromUtf8(Util::readFile(QStringLiteral(":/qss/notification_panel_error.qss")));
    return style;
}

} // namespace

CNotificationPanel::CNotificationPanel(QWidget* parent, int height)
    : QFrame(parent)
    , m_group(new QSequentialAnimationGroup(this))
    , m_pause(new QPauseAnimation)
{
    setupUi(this);
    c_close->setText(QStringLiteral("\u00d7"));
    // The strip takes no focus: a collapsed strip's button would hold it off-screen.
    c_close->setFocusPolicy(Qt::NoFocus);
    // Read once: both animations carry this width in their start and end sizes.
    const int width = parent ? parent->width() : 0;
    resize(width, 0);
    setFocusPolicy(Qt::NoFocus);

    auto* show = new QPropertyAnimation(this, "size");
    show->setDuration(kShowDuration);
    show->setStartValue(QSize(width, 0));
    show->setEndValue(QSize(width, height));
    auto* hide = new QPropertyAnimation(this, "size");
    hide->setDuration(kHideDuration);
    hide->setStartValue(QSize(width, height));
    hide->setEndValue(QSize(width, 0));
    m_group->addAnimation(show);
    m_group->addAnimation(m_pause);
    m_group->addAnimation(hide);

    connect(m_group, &QAbstractAnimation::finished, this, [this] { collapse(); });
    connect(c_close, &QPushButton::clicked, this, [this] { hideNow(); });
}

// The group owns the pause once it is added; nothing else to free.
CNotificationPanel::~CNotificationPanel() = default;

void CNotificationPanel::showSuccess(const QString& text, int displayTime)
{
    setStyleSheet(successStyle());
    showMessage(text, displayTime);
}

void CNotificationPanel::showError(const QString& text, int displayTime)
{
    setStyleSheet(errorStyle());
    showMessage(text, displayTime);
}

void CNotificationPanel::showMessage(const QString& text, int displayTime)
{
    reset();
    c_message->setText(text);
    // In milliseconds; 3000 keeps the panel on screen for 250 + 3000 + 200 = 3450 ms in all.
    m_pause->setDuration(displayTime);
    m_group->start();
}

void CNotificationPanel::reset()
{
    m_group->stop();
    m_pause->stop();
    resize(width(), 0);
    // Undoes the upward move that collapse() makes.
    move(0, 0);
}

void CNotificationPanel::hideNow()
{
    if (m_group->state() == QAbstractAnimation::Running)
        m_group->stop();
    // A group stopped before its end doesn't emit finished, so the collapse has to be called here.
    collapse();
}

void CNotificationPanel::collapse()
{
    // Moves first, while height() is still the old one: a 40 pixel strip goes to y = -40 and then
    // shrinks to nothing. After a full run the height is already 0.
    move(0, -height());
    resize(width(), 0);
}

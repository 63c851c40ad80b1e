/*
 * Calls QToolTip directly on enter, which skips Qt's usual wake-up delay, and hides the tooltip on
 * leave by passing an empty text.
 */
#include "ui/widgets/CFeedbackLabel.h"

#include <QEnterEvent>
#include <QToolTip>

CFeedbackLabel::CFeedbackLabel(QWidget* parent)
    : QLabel(parent)
{
}

void CFeedbackLabel::enterEvent(QEnterEvent* event)
{
    if (!toolTip().isEmpty())
        QToolTip::showText(event->globalPosition().toPoint(), toolTip(), this, rect());
    QLabel::enterEvent(event);
}

void CFeedbackLabel::leaveEvent(QEvent* event)
{
    QToolTip::showText(QPoint(), QString());
    QLabel::leaveEvent(event);
}

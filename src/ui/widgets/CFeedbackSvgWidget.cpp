/*
 * Shows the widget's tooltip from the enter event itself, without the usual delay, provided one is
 * set; the empty text passed on leave hides it.
 */
#include "ui/widgets/CFeedbackSvgWidget.h"

#include <QEnterEvent>
#include <QToolTip>

CFeedbackSvgWidget::CFeedbackSvgWidget(const QString& file, QWidget* parent)
    : QSvgWidget(file, parent)
{
}

void CFeedbackSvgWidget::enterEvent(QEnterEvent* event)
{
    if (!toolTip().isEmpty())
        QToolTip::showText(event->globalPosition().toPoint(), toolTip(), this, rect());
    QSvgWidget::enterEvent(event);
}

void CFeedbackSvgWidget::leaveEvent(QEvent* event)
{
    QToolTip::showText(QPoint(), QString());
    QSvgWidget::leaveEvent(event);
}

/*
 * Shows the widget's own toolTip() text through Qt's QToolTip at the pointer when it enters, and
 * hides it with an empty text when it leaves. Watched objects that are not widgets are ignored.
 */
#include "ui/widgets/CTooltipShowFilter.h"

#include <QEnterEvent>
#include <QToolTip>
#include <QWidget>

CTooltipShowFilter::CTooltipShowFilter(QObject* parent)
    : QObject(parent)
{
}

bool CTooltipShowFilter::eventFilter(QObject* watched, QEvent* event)
{
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget)
        return false;
    if (event->type() == QEvent::Enter) {
        if (!widget->toolTip().isEmpty()) {
            const auto* enter = static_cast<QEnterEvent*>(event);
            QToolTip::showText(enter->globalPosition().toPoint(), widget->toolTip(), widget);
        }
    } else if (event->type() == QEvent::Leave) {
        QToolTip::showText(QPoint(), QString());
    }
    return false;
}

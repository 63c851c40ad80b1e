#include "ui/windows/helpers/win_util/WidgetToolTip.h"

#include <QFontMetrics>
#include <QRegularExpression>
#include <QToolTip>
#include <QWidget>

namespace Util {

void setWidgetToolTip(QWidget* widget, const QString& text, int maximumWidth)
{
    if (text.isEmpty()) {
        widget->setToolTip(QString());
        return;
    }

    const QFontMetrics metrics(QToolTip::font());
    const QRect bounds = metrics.boundingRect(QRect(0, 0, maximumWidth, QWIDGETSIZE_MAX), Qt::TextWordWrap, text);

    // Rich text (the <p> wrapper) makes Qt wrap the tool tip.
    if (text.startsWith(QLatin1String("<p>")) || text.endsWith(QLatin1String("</p>")))
        widget->setToolTip(text);
    else
        widget->setToolTip(QStringLiteral("<p>%1</p>").arg(text));

    static const QRegularExpression previousRule(QStringLiteral("QToolTip {.*}$"));
    QString styleSheet = widget->styleSheet();
    styleSheet.remove(previousRule);
    styleSheet += QStringLiteral("\nQToolTip { min-width: %1px; padding: 3px 3px 3px 3px; }").arg(bounds.width());
    widget->setStyleSheet(styleSheet);
}

} // namespace Util

/*
 * A plain QWidget subclass must draw PE_Widget itself for its style sheet box to show.
 */
#include "ui/widgets/CCustomWidget.h"

#include <QPainter>
#include <QStyleOption>

void CCustomWidget::paintEvent(QPaintEvent*)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

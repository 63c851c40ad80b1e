/*
 * Both hints ask the current page alone; an empty stack gives an invalid QSize.
 */
#include "ui/widgets/CAdaptiveStackedWidget.h"

QSize CAdaptiveStackedWidget::sizeHint() const
{
    const QWidget* page = currentWidget();
    return page ? page->sizeHint() : QSize();
}

QSize CAdaptiveStackedWidget::minimumSizeHint() const
{
    const QWidget* page = currentWidget();
    return page ? page->minimumSizeHint() : QSize();
}

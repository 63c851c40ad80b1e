#pragma once
// A stacked widget sized by its current page rather than its largest one.
#include <QStackedWidget>

class CAdaptiveStackedWidget : public QStackedWidget
{
    Q_OBJECT

public:
    using QStackedWidget::QStackedWidget;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
};

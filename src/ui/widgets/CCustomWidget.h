#pragma once
// Base of every custom panel: lets style sheets paint its background, border
// and corners.
#include <QWidget>

class CCustomWidget : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent* event) override;
};

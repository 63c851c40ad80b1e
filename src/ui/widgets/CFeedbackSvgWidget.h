#pragma once
// An SVG image that shows its tooltip as soon as the pointer enters.
#include <QSvgWidget>

class CFeedbackSvgWidget : public QSvgWidget
{
    Q_OBJECT

public:
    explicit CFeedbackSvgWidget(const QString& file = QString(), QWidget* parent = nullptr);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
};

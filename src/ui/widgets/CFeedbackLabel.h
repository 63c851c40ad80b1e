#pragma once
// A label that shows its tooltip as soon as the pointer enters it.
#include <QLabel>

class CFeedbackLabel : public QLabel
{
    Q_OBJECT

public:
    explicit CFeedbackLabel(QWidget* parent = nullptr);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
};

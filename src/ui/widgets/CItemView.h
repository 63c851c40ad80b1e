#pragma once
// The closed look of the drop-down list: icon, text and arrow; a click asks to open.
#include <QFrame>

class QLabel;
class QSvgWidget;

class CItemView : public QFrame
{
    Q_OBJECT

public:
    explicit CItemView(QWidget* parent = nullptr);

    QSvgWidget* icon() const { return m_icon; }
    QLabel* label() const { return m_text; }
    QSvgWidget* arrow() const { return m_arrow; }

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    QSvgWidget* m_icon;
    QLabel* m_text;
    QSvgWidget* m_arrow;
};

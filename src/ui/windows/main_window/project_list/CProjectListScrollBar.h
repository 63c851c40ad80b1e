#pragma once
// The project list's vertical scroll bar: an open hand under the pointer, a
// closed one while dragged, and the dynamic properties "hovered" and "pressed"
// by which the main window's style sheet widens it.
#include <QScrollBar>

class CProjectListScrollBar : public QScrollBar
{
    Q_OBJECT

public:
    CProjectListScrollBar(Qt::Orientation orientation, QWidget* parent);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    const char* const m_hoveredProperty = "hovered";
    const char* const m_pressedProperty = "pressed";
};

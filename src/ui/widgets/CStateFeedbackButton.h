/*
 * Extends CFeedbackButton with a numbered state and keeps one set of background, hover and pressed
 * colours for state 1 and another for state 2. It overrides the base button's three colour setters
 * and its pointer handlers, and owns the timer and counter behind the dots. Callers change the
 * state through setState and read it back through state().
 */
#pragma once
// A feedback button with four display states: 0 disabled, 1 dimmed (the normal
// colours darkened), 2 normal, 3 busy (disabled, caption followed by dots that
// keep the text's length).
#include "ui/widgets/CFeedbackButton.h"

#include <QTimer>

class CStateFeedbackButton : public CFeedbackButton
{
public:
    explicit CStateFeedbackButton(QWidget* parent = nullptr, const QString& text = QString(), int fontSize = 10,
                                  const QColor& textColor = QColor(), const QColor& backgroundColor = QColor(),
                                  const QColor& hoverColor = QColor(), const QColor& pressedColor = QColor(),
                                  int borderRadius = 3);

    int state() const { return m_state; }
    void setState(int state);
    void setText(const QString& text);
    void setDisabledBackgroundColor(const QColor& color);
    void setStateIconFile(const QString& path);

    void setBackgroundColor(const QColor& color) override;
    void setHoverColor(const QColor& color) override;
    void setPressedColor(const QColor& color) override;

    // Reports the timer itself and does not look at m_state.
    bool isDotsTimerActive() const { return m_dotsTimer.isActive(); }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // True for states 1 and 2, so a dimmed button counts as reacting just like a normal one; 0, 3
    // and any other number give false.
    bool reacts() const { return m_state == 1 || m_state == 2; }
    void recordStateColors(bool force);
    void showCaption();
    void updateDots();

    int m_state = 2;
    QColor m_disabledBackgroundColor;
    QColor m_state2Background;
    QColor m_state2Hover;
    QColor m_state2Pressed;
    QColor m_state1Background;
    QColor m_state1Hover;
    QColor m_state1Pressed;
    QString m_caption;
    QIcon m_stateIcon;
    QTimer m_dotsTimer;
    int m_dotCounter = 0;
};

#pragma once
// Shows one global hot key and records a new one: the user clicks it, then
// presses one or more of Shift, Ctrl, Alt and Meta and one other key. It only
// validates and announces the keys; storing and registering them is the
// preferences window's job, which reports back whether registration worked.
#include "ui_CShortcutEdit.h"

#include <QFrame>
#include <QKeySequence>
#include <QList>
#include <QVariant>

class CShortcutEdit : public QFrame, public Ui::CShortcutEdit
{
    Q_OBJECT

public:
    enum State { Empty = 0, Showing = 1, Recording = 2 };

    struct SKeyValidation
    {
        int kind = 0;
        QString message;
    };

    // Shown in red exactly while the view's style sheet ends with this rule.
    static const QString kErrorRule;

    explicit CShortcutEdit(QWidget* parent = nullptr);

    void setValue(const QVariant& value);
    QVariant value() const;
    void setValid(bool valid);
    void onKeySequenceIsAlreadyBeingUsed(const QKeySequence& keySequence);

    State state() const { return m_state; }
    bool isRecording() const { return m_state == Recording; }

signals:
    void keyChanged(QVariant value);
    void typingStarted();
    void typingFinished();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    SKeyValidation validateKey(int key) const;
    void startTyping();
    void finishTyping();
    void showError(const QString& text);
    void removeErrorRule();

    State m_state = Empty;
    QList<int> m_keys;
    QList<int> m_typedKeys;
    bool m_invalid = false;
};

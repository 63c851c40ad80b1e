/*
 * Wraps a Ui form in a frame whose methods pass on to the inner line edit, which holds the text.
 */
#pragma once
// A rounded single-line field with an icon on the left that glows blue while it
// has the focus.
#include "ui_CLoginLineEdit.h"

#include <QColor>
#include <QFrame>

class CLoginLineEdit : public QFrame, public Ui::CLoginLineEdit
{
    Q_OBJECT

public:
    explicit CLoginLineEdit(QWidget* parent = nullptr);

    void setIcon(const QString& path);
    void setText(const QString& text);
    QString text() const;
    void setEchoMode(QLineEdit::EchoMode mode);
    void setPlaceholderText(const QString& text);
    void focusEdit();

signals:
    // Emitted when Return is pressed in the edit, not when it loses the focus.
    void editingFinished();
    void textChanged(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyEditStyle();
    void layoutFrames();
    void setMainFrameBorder(const QString& color);

    // Read whenever the edit's style is rebuilt, at construction and after each text change.
    QColor m_backgroundColor{QLatin1StringView("#ffffff")};
};

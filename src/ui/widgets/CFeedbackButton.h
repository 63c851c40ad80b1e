#pragma once
// A push button styled entirely from its own colours and font settings. It shows
// a pointing hand, its hover icon and its own tooltip as soon as the pointer
// enters, and sinks by one pixel while pressed without moving its neighbours.
#include <QColor>
#include <QIcon>
#include <QPushButton>
#include <QSize>

class CFeedbackButton : public QPushButton
{
    Q_OBJECT

public:
    explicit CFeedbackButton(QWidget* parent = nullptr, const QString& text = QString(), int fontSize = 10,
                             const QColor& textColor = QColor(), const QColor& backgroundColor = QColor(),
                             const QColor& hoverColor = QColor(), const QColor& pressedColor = QColor(),
                             int borderRadius = 3);

    void setTextColor(const QColor& color);
    void setFontSize(int size);
    void setItalic(bool italic);
    void setIconFile(const QString& path);
    void setHoverIconFile(const QString& path);
    void setFixedIconSize(const QSize& size);
    void setAccessibilityText(const QString& text);

    QColor backgroundColor() const { return m_backgroundColor; }
    QColor hoverColor() const { return m_hoverColor; }
    QColor pressedColor() const { return m_pressedColor; }

public slots:
    virtual void setBackgroundColor(const QColor& color);
    virtual void setHoverColor(const QColor& color);
    virtual void setPressedColor(const QColor& color);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

    const QIcon& normalIcon() const { return m_normalIcon; }

private:
    void applyStyleSheet();

    int m_fontSize;
    bool m_italic = false;
    int m_borderRadius;
    QColor m_textColor;
    QColor m_backgroundColor;
    QColor m_hoverColor;
    QColor m_pressedColor;
    QSize m_normalSize;
    QIcon m_normalIcon;
    QIcon m_hoverIcon;
    QString m_accessibilityText;
    QSize m_pressShrink{1, 1};
};

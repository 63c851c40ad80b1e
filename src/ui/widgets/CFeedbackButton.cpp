/*
 * Keeps colours, font settings and icons as fields and turns the first two into one style sheet,
 * rebuilt in full whenever a setter brings a new value. Pointer events work beside that sheet:
 * entering swaps in the hover icon, leaving puts the normal one back, and a press shrinks the
 * button until the release restores it. Press and release belong together, since the press
 * switches the parent's layout off and the release switches it on again. Both sizes come from the
 * stored normal size, not from the current one, so repeated clicks don't add up.
 */
#include "ui/widgets/CFeedbackButton.h"

#include <QEnterEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QToolTip>

CFeedbackButton::CFeedbackButton(QWidget* parent, const QString& text, int fontSize, const QColor& textColor,
                                 const QColor& backgroundColor, const QColor& hoverColor, const QColor& pressedColor,
                                 int borderRadius)
    : QPushButton(text, parent)
    , m_fontSize(fontSize)
    , m_borderRadius(borderRadius)
    , m_textColor(textColor)
    , m_backgroundColor(backgroundColor)
    , m_hoverColor(hoverColor)
    , m_pressedColor(pressedColor)
{
    applyStyleSheet();
}

void CFeedbackButton::setBackgroundColor(const QColor& color)
{
    // An unchanged colour skips the rebuild, because a new style sheet makes Qt restyle the
    // widget.
    if (color == m_backgroundColor)
        return;
    m_backgroundColor = color;
    applyStyleSheet();
}

void CFeedbackButton::setHoverColor(const QColor& color)
{
    if (color == m_hoverColor)
        return;
    m_hoverColor = color;
    applyStyleSheet();
}

void CFeedbackButton::setPressedColor(const QColor& color)
{
    if (color == m_pressedColor)
        return;
    m_pressedColor = color;
    applyStyleSheet();
}

void CFeedbackButton::setTextColor(const QColor& color)
{
    if (color == m_textColor)
        return;
    m_textColor = color;
    applyStyleSheet();
}

void CFeedbackButton::setFontSize(int size)
{
    if (size == m_fontSize)
        return;
    m_fontSize = size;
    applyStyleSheet();
}

void CFeedbackButton::setItalic(bool italic)
{
    if (italic == m_italic)
        return;
    m_italic = italic;
    applyStyleSheet();
}

void CFeedbackButton::setIconFile(const QString& path)
{
    // Keeps the images added before, so several sizes can be given.
    m_normalIcon.addFile(path);
    setIcon(m_normalIcon);
}

void CFeedbackButton::setHoverIconFile(const QString& path)
{
    m_hoverIcon = QIcon(path);
}

void CFeedbackButton::setFixedIconSize(const QSize& size)
{
    setIconSize(size);
    setFixedSize(size);
    // The size to return to after a press; if it was never set, the first press records the size
    // at that moment.
    m_normalSize = size;
}

void CFeedbackButton::setAccessibilityText(const QString& text)
{
    // A button without a caption takes the text as its name for screen readers; one with a caption
    // gets it as the description. The tooltip shown on enter uses it in both cases.
    if (this->text().isEmpty())
        setAccessibleName(text);
    else
        setAccessibleDescription(text);
    m_accessibilityText = text;
}

// An invalid colour means unset: the text falls back to black, the background to transparent, and
// hover or pressed gets no rule at all.
void CFeedbackButton::applyStyleSheet()
{
    QString sheet = QStringLiteral("CFeedbackButton{");
    sheet += QStringLiteral("color:%1;").arg(m_textColor.isValid() ? m_textColor.name() : QStringLiteral("black"));
    sheet += QStringLiteral("background-color:%1;")
                 .arg(m_backgroundColor.isValid() ? m_backgroundColor.name() : QStringLiteral("transparent"));
    sheet += QStringLiteral("font-size:%1px;").arg(m_fontSize > 0 ? m_fontSize : 10);
    if (m_italic)
        sheet += QStringLiteral("font-style:italic;");
    if (m_borderRadius > 0)
        sheet += QStringLiteral("border-radius: %1px;").arg(m_borderRadius);
    sheet += QLatin1Char('}');
    if (m_hoverColor.isValid())
        sheet += QStringLiteral("CFeedbackButton:hover{background-color:%1;}").arg(m_hoverColor.name());
    // Comes after the hover rule, because a pressed button under the pointer matches both and the
    // later of two equal selectors wins.
    if (m_pressedColor.isValid())
        sheet += QStringLiteral("CFeedbackButton:pressed{background-color:%1;}").arg(m_pressedColor.name());
    setStyleSheet(sheet);
}

void CFeedbackButton::enterEvent(QEnterEvent* event)
{
    if (!m_hoverIcon.isNull())
        setIcon(m_hoverIcon);
    if (!m_accessibilityText.isEmpty())
        QToolTip::showText(event->globalPosition().toPoint(), m_accessibilityText, this, rect());
    setCursor(Qt::PointingHandCursor);
    QPushButton::enterEvent(event);
}

void CFeedbackButton::leaveEvent(QEvent* event)
{
    if (!m_normalIcon.isNull())
        setIcon(m_normalIcon);
    setCursor(Qt::ArrowCursor);
    QToolTip::showText(QPoint(), QString());
    QPushButton::leaveEvent(event);
}

void CFeedbackButton::mousePressEvent(QMouseEvent* event)
{
    if (m_normalSize.width() < 0 || m_normalSize.height() < 0)
        m_normalSize = size();
    // With the default shrink of 1 x 1, a 24 x 24 button becomes 23 x 23.
    const QSize pressedSize = m_normalSize - m_pressShrink;
    if (!m_normalIcon.isNull())
        setIconSize(pressedSize);
    // The layout would re-centre the smaller button and shift its neighbours.
    if (parentWidget() && parentWidget()->layout())
        parentWidget()->layout()->setEnabled(false);
    setFixedSize(pressedSize);
    QPushButton::mousePressEvent(event);
}

void CFeedbackButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (parentWidget() && parentWidget()->layout())
        parentWidget()->layout()->setEnabled(true);
    if (!m_normalIcon.isNull())
        setIconSize(m_normalSize);
    setFixedSize(m_normalSize);
    QPushButton::mouseReleaseEvent(event);
}

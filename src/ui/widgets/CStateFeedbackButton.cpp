/*
 * Adds a numbered state to the feedback button: 0 and 3 disable it, 1 and 2 enable it, 1 in darker
 * shades of 2's colours, and 3 adds dots to the caption. setState() saves the colours when needed,
 * changes icon, colours and enabled flag, then redraws the caption. The overridden colour setters
 * record what they are given as the colours of 2, while setState() calls the base class's setters
 * to change the look without recording it.
 */
#include "ui/widgets/CStateFeedbackButton.h"

namespace {
constexpr int kDotsInterval = 500;
constexpr int kDarkerFactor = 125;
} // namespace

CStateFeedbackButton::CStateFeedbackButton(QWidget* parent, const QString& text, int fontSize,
                                           const QColor& textColor, const QColor& backgroundColor,
                                           const QColor& hoverColor, const QColor& pressedColor, int borderRadius)
    : CFeedbackButton(parent, text, fontSize, textColor, backgroundColor, hoverColor, pressedColor, borderRadius)
    , m_caption(text)
{
    m_dotsTimer.setInterval(kDotsInterval);
    m_dotsTimer.setSingleShot(false);
    QObject::connect(&m_dotsTimer, &QTimer::timeout, this, [this] { updateDots(); });
}

// The colours are recorded after they are applied: recording first would keep
// the previous family's shade for the last colour set (a red stop button would
// come back from busy with a green pressed colour).
void CStateFeedbackButton::setBackgroundColor(const QColor& color)
{
    CFeedbackButton::setBackgroundColor(color);
    recordStateColors(true);
}

void CStateFeedbackButton::setHoverColor(const QColor& color)
{
    CFeedbackButton::setHoverColor(color);
    recordStateColors(true);
}

void CStateFeedbackButton::setPressedColor(const QColor& color)
{
    CFeedbackButton::setPressedColor(color);
    recordStateColors(true);
}

void CStateFeedbackButton::recordStateColors(bool force)
{
    // Without force this fills in only what is missing, such as the colours given to the
    // constructor, which doesn't record them.
    if (force || !m_state2Background.isValid()) {
        m_state2Background = backgroundColor();
        m_state2Hover = hoverColor();
        m_state2Pressed = pressedColor();
        if (!m_state2Background.isValid())
            return;
    }
    if (!force && m_state1Background.isValid())
        return;
    // darker(125) divides the HSV value by 1.25, so 200 becomes 160.
    m_state1Background = m_state2Background.darker(kDarkerFactor);
    m_state1Hover = m_state2Hover.darker(kDarkerFactor);
    m_state1Pressed = m_state2Pressed.darker(kDarkerFactor);
}

void CStateFeedbackButton::setState(int state)
{
    const int old = m_state;
    if (state == old)
        return;
    // Has to come before the disabled colour is applied below, or that would be recorded as the
    // normal one.
    if (old == 2)
        recordStateColors(false);
    const bool busyFromNormal = state == 3 && old == 2;
    if (busyFromNormal)
        m_dotsTimer.start();
    const bool toInactive = state == 0 || state == 3;
    const bool fromActive = old == 1 || old == 2;
    if (toInactive && fromActive) {
        if (!m_stateIcon.isNull())
            setIcon(m_stateIcon);
        if (m_disabledBackgroundColor.isValid())
            CFeedbackButton::setBackgroundColor(m_disabledBackgroundColor);
        setEnabled(false);
        // On the way from 2 to 3 the timer has just been started and must keep running.
        if (!busyFromNormal)
            m_dotsTimer.stop();
    }
    if (old == 3)
        m_dotsTimer.stop();
    if (state == 1 || state == 2) {
        m_dotsTimer.stop();
        const bool dimmed = state == 1;
        CFeedbackButton::setBackgroundColor(dimmed ? m_state1Background : m_state2Background);
        CFeedbackButton::setHoverColor(dimmed ? m_state1Hover : m_state2Hover);
        CFeedbackButton::setPressedColor(dimmed ? m_state1Pressed : m_state2Pressed);
        if (!normalIcon().isNull())
            setIcon(normalIcon());
        setEnabled(true);
    }
    m_state = state;
    // Starts the dots over: in state 3 showCaption() counts up to 1 at once, so the first dot
    // shows without waiting for the timer.
    m_dotCounter = 0;
    showCaption();
    update();
}

void CStateFeedbackButton::setText(const QString& text)
{
    m_caption = text;
    m_dotCounter = 0;
    showCaption();
}

void CStateFeedbackButton::showCaption()
{
    if (m_state == 3)
        updateDots();
    else
        QPushButton::setText(m_caption);
}

void CStateFeedbackButton::updateDots()
{
    // The counter gives 1, 2, 3 and then 0 dots, padded to three characters so that the text keeps
    // its length: "Wait." and two spaces, "Wait.." and one, "Wait...", then "Wait" and three.
    ++m_dotCounter;
    const QString dots(m_dotCounter % 4, QLatin1Char('.'));
    // Calls the base setter, since this class's setText() would take the dots into the caption and
    // reset the counter.
    QPushButton::setText(m_caption.rightJustified(3, QLatin1Char(' ')) + dots.leftJustified(3, QLatin1Char(' ')));
}

void CStateFeedbackButton::setDisabledBackgroundColor(const QColor& color)
{
    // Used the next time the button goes from 1 or 2 to 0 or 3; an invalid colour leaves the
    // background as it is.
    m_disabledBackgroundColor = color;
}

void CStateFeedbackButton::setStateIconFile(const QString& path)
{
    m_stateIcon = QIcon(path);
}

void CStateFeedbackButton::enterEvent(QEnterEvent* event)
{
    // When reacts() is false, the event reaches neither the feedback button nor QPushButton.
    if (reacts())
        CFeedbackButton::enterEvent(event);
}

void CStateFeedbackButton::leaveEvent(QEvent* event)
{
    if (reacts())
        CFeedbackButton::leaveEvent(event);
}

void CStateFeedbackButton::mousePressEvent(QMouseEvent* event)
{
    if (reacts())
        CFeedbackButton::mousePressEvent(event);
}

void CStateFeedbackButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (reacts())
        CFeedbackButton::mouseReleaseEvent(event);
}

/*
 * Builds a field from two frames on the same rectangle, one for the border and one below it that
 * casts the glow, with a line edit for the text. The edit holds the focus, so an event filter on
 * it switches the glow and the border colour. Each text change goes out as a signal and then
 * restyles the edit, whose colour depends on whether it is empty. Moving or resizing the widget
 * lays both frames out again.
 */
#include "ui/widgets/CLoginLineEdit.h"

#include <QFocusEvent>
#include <QGraphicsDropShadowEffect>

namespace {
// Margin in pixels left around the box for the glow: a 200 x 40 widget gets a box of 190 x 30 at
// (5, 5).
constexpr int kGlowWidth = 5;
} // namespace

CLoginLineEdit::CLoginLineEdit(QWidget* parent)
    : QFrame(parent)
{
    setupUi(this);
    applyEditStyle();
    c_blueFrame->hide();
    c_mainFrame->raise();

    auto* glow = new QGraphicsDropShadowEffect(c_blueFrame);
    glow->setBlurRadius(10);
    glow->setOffset(0);
    glow->setColor(QColor(QLatin1StringView("#60c08b")));
    c_blueFrame->setGraphicsEffect(glow);

    layoutFrames();
    c_edit->installEventFilter(this);
    // Keeps macOS from drawing its own focus ring as well.
    c_edit->setAttribute(Qt::WA_MacShowFocusRect, false);

    c_blueFrame->setStyleSheet(QStringLiteral("#c_blueFrame { border-radius: 3px; border-width: 0px; }"));
    setMainFrameBorder(QStringLiteral("#dddedd"));

    // Only Return counts as finished here; QLineEdit's own editingFinished would also come when
    // the focus is lost.
    connect(c_edit, &QLineEdit::returnPressed, this, &CLoginLineEdit::editingFinished);
    connect(c_edit, &QLineEdit::textChanged, this, &CLoginLineEdit::textChanged);
    connect(c_edit, &QLineEdit::textChanged, this, &CLoginLineEdit::applyEditStyle);
}

void CLoginLineEdit::setIcon(const QString& path)
{
    c_icon->load(path);
}

void CLoginLineEdit::setText(const QString& text)
{
    c_edit->setText(text);
}

QString CLoginLineEdit::text() const
{
    return c_edit->text();
}

void CLoginLineEdit::setEchoMode(QLineEdit::EchoMode mode)
{
    c_edit->setEchoMode(mode);
}

void CLoginLineEdit::setPlaceholderText(const QString& text)
{
    c_edit->setPlaceholderText(text);
}

void CLoginLineEdit::focusEdit()
{
    c_edit->setFocus(Qt::OtherFocusReason);
    c_edit->end(false);
    // With everything selected, typing replaces the old text.
    c_edit->selectAll();
}

void CLoginLineEdit::applyEditStyle()
{
    // While empty only the placeholder shows, at half this colour's opacity.
    const QString colour = c_edit->text().isEmpty() ? QStringLiteral("#686868") : QStringLiteral("black");
    // The inner arg() is filled in first, so the outer string gets "background-color: #ffffff;"
    // for %1 and 14 for %2.
    c_edit->setStyleSheet(QStringLiteral("%1 border: none; selection-background-color: #40a06b;"
                                         "selection-color: #ffffff; font-size: %2px;")
                              .arg(QStringLiteral("background-color: %1;").arg(m_backgroundColor.name()))
                              .arg(14)
                          + QStringLiteral("color: %1;").arg(colour));
    setStyleSheet(QStringLiteral("QWidget { background-color: white; }"));
}

void CLoginLineEdit::setMainFrameBorder(const QString& color)
{
    c_mainFrame->setStyleSheet(QStringLiteral("#c_mainFrame { border-style: solid; border-color: %1; "
                                              "border-radius: 3px; border-width: 1px; }")
                                   .arg(color));
}

void CLoginLineEdit::layoutFrames()
{
    // The glow's frame lies under the box: its shadow is the ring in the margin
    // around it (a frame as large as the widget left only its corners showing).
    const QRect box = rect().adjusted(kGlowWidth, kGlowWidth, -kGlowWidth, -kGlowWidth);
    c_blueFrame->setGeometry(box);
    c_mainFrame->setGeometry(box);
}

bool CLoginLineEdit::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == c_edit) {
        if (event->type() == QEvent::FocusIn) {
            c_blueFrame->show();
            setMainFrameBorder(QStringLiteral("#40a06b"));
            c_mainFrame->raise();
        } else if (event->type() == QEvent::FocusOut) {
            c_blueFrame->hide();
            setMainFrameBorder(QStringLiteral("#dddedd"));
        }
    }
    // The base class returns false, so the edit still handles the focus change itself.
    return QFrame::eventFilter(watched, event);
}

void CLoginLineEdit::focusInEvent(QFocusEvent* event)
{
    QFrame::focusInEvent(event);
    // Passing the reason on lets the edit tell Tab from a click, as it selects its text on Tab.
    c_edit->setFocus(event->reason());
}

void CLoginLineEdit::moveEvent(QMoveEvent* event)
{
    QFrame::moveEvent(event);
    layoutFrames();
}

void CLoginLineEdit::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    layoutFrames();
}

/*
 * m_minutes holds the value, and typing, keys, the wheel and the spin box end in setMinutes, which
 * clamps it, rewrites the text and brings the spin box in line. It updates both child widgets with
 * their signals blocked, so its own changes do not come back as new edits. The line edit's cursor
 * picks the step even while the line edit has no focus.
 */
#include "ui/widgets/CDurationEdit.h"

#include "ui/widgets/CDurationValidator.h"
#include "ui/windows/helpers/win_util/CWinUtil.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QInputDevice>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QSpinBox>
#include <QWheelEvent>

namespace {
constexpr int kLargestMinutes = 23 * 60 + 59;
constexpr int kHourStep = 60;
} // namespace

CDurationEdit::CDurationEdit(QWidget* parent)
    : QFrame(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    m_lineEdit = new QLineEdit(this);
    m_lineEdit->setValidator(new CDurationValidator(m_lineEdit));
    m_lineEdit->setText(QStringLiteral("00:00"));
    setFocusProxy(m_lineEdit);

    m_spinBox = new QSpinBox(this);
    m_spinBox->setFocusPolicy(Qt::NoFocus);
    m_spinBox->setFrame(false);
    m_spinBox->setFixedWidth(16);
    m_spinBox->setSingleStep(1);
    m_spinBox->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Minimum);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_lineEdit);
    layout->addItem(new QSpacerItem(10, 10, QSizePolicy::Minimum, QSizePolicy::Minimum));
    layout->addWidget(m_spinBox);
    layout->addSpacing(1);

    setStyleSheet(QStringLiteral("QFrame { background: white; } QLineEdit { border: none; background: white; }"));
    m_maximumMinutes = kLargestMinutes;
    m_spinBox->setRange(m_minimumMinutes, m_maximumMinutes);

    // Connected after the first text and the range are set, so neither is taken for an edit.
    connect(m_lineEdit, &QLineEdit::textChanged, this, &CDurationEdit::onTextChanged);
    connect(m_lineEdit, &QLineEdit::editingFinished, this, [this] { emit editingFinished(m_minutes); });
    connect(m_spinBox, &QSpinBox::valueChanged, this, &CDurationEdit::onSpinValueChanged);
    m_lineEdit->installEventFilter(this);
    installEventFilter(this);
}

QTime CDurationEdit::time() const
{
    return QTime(m_minutes / 60, m_minutes % 60);
}

// Seconds are dropped; an invalid QTime gives -61, which showValue then clamps.
void CDurationEdit::setTime(const QTime& time)
{
    setMinutes(time.hour() * 60 + time.minute());
}

void CDurationEdit::setMinutes(int minutes)
{
    m_minutes = minutes;
    showValue();
    // Sent at each call, even for an unchanged value, but after the clamping, so listeners can
    // read minutes().
    emit durationChanged();
    const QSignalBlocker blocker(m_spinBox);
    m_spinBox->setValue(m_minutes);
    // Read back from the spin box, as onSpinValueChanged compares the next value with this to tell
    // up from down.
    m_lastSpinValue = m_spinBox->value();
}

void CDurationEdit::setMinimumMinutes(int minutes)
{
    m_minimumMinutes = minutes;
    showValue();
    m_spinBox->setMinimum(minutes);
}

void CDurationEdit::setMaximumMinutes(int minutes)
{
    m_maximumMinutes = minutes;
    showValue();
    m_spinBox->setMaximum(minutes);
}

void CDurationEdit::showValue()
{
    // The maximum is applied last and so wins over a larger minimum. With a range of 0 to 1439,
    // 1490 becomes 1439, shown as 23:59.
    m_minutes = qMin(qMax(m_minutes, m_minimumMinutes), m_maximumMinutes);
    // setText moves the cursor to the end, which would disturb typing in place and turn hour steps
    // into minute steps.
    const int cursor = m_lineEdit->cursorPosition();
    const QSignalBlocker blocker(m_lineEdit);
    m_lineEdit->setText(QStringLiteral("%1:%2")
                            .arg(m_minutes / 60, 2, 10, QLatin1Char('0'))
                            .arg(m_minutes % 60, 2, 10, QLatin1Char('0')));
    m_lineEdit->setCursorPosition(cursor);
}

int CDurationEdit::step() const
{
    // Positions 0 and 1 count as hours; position 2, just before the colon, already steps by
    // minutes.
    return m_lineEdit->cursorPosition() <= 1 ? kHourStep : 1;
}

void CDurationEdit::onTextChanged(const QString& newText)
{
    // Deleting the 3 of 12:34 leaves 12:4 with the cursor at 3, so the added zero makes it 12:04.
    QString text = newText;
    // A deleted character: keep the field's shape with a zero in its place.
    if (text.size() <= 4)
        text.insert(m_lineEdit->cursorPosition(), QLatin1Char('0'));
    const QStringList parts = text.split(QLatin1Char(':'));
    const int hours = parts.value(0).toInt();
    bool ok = false;
    int minutes = parts.value(1).toInt(&ok);
    if (!ok)
        minutes = 0;
    else if (minutes >= 60)
        minutes = 59;
    setMinutes(hours * 60 + minutes);
}

void CDurationEdit::onSpinValueChanged(int value)
{
    // From 01:30, one step up makes the spin box 91, and 59 more gives 150, or 02:30; one step
    // down gives 89 less 59, which is 30, or 00:30.
    if (step() == kHourStep) {
        // The spin box steps by one; in the hours it goes on by 59 more.
        value += value > m_lastSpinValue ? kHourStep - 1 : -(kHourStep - 1);
        const QSignalBlocker blocker(m_spinBox);
        m_spinBox->setValue(value);
    }
    setMinutes(value);
    m_lineEdit->setFocus();
}

void CDurationEdit::wheelEvent(QWheelEvent* event)
{
    setMinutes(m_minutes + (event->angleDelta().y() > 0 ? step() : -step()));
    // An event left unaccepted would go on to the parent, which might scroll as well.
    event->accept();
}

bool CDurationEdit::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == this) {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            // The event queue owns and deletes what is posted, so it gets a heap copy rather than
            // the event being delivered.
            QCoreApplication::postEvent(
                m_lineEdit, new QKeyEvent(QEvent::KeyPress, key->key(), key->modifiers(), key->nativeScanCode(),
                                          key->nativeVirtualKey(), key->nativeModifiers(), key->text(), false, 1,
                                          QInputDevice::primaryKeyboard()));
            return true;
        }
        if (event->type() == QEvent::MouseButtonPress)
            m_lineEdit->setFocus();
        return false;
    }
    if (watched == m_lineEdit) {
        switch (event->type()) {
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent*>(event)->key();
            int delta = 0;
            if (key == Qt::Key_Up)
                delta = step();
            else if (key == Qt::Key_Down)
                delta = -step();
            else if (key == Qt::Key_PageUp)
                delta = 10 * step();
            else if (key == Qt::Key_PageDown)
                delta = -10 * step();
            if (delta != 0) {
                setMinutes(m_minutes + delta);
                return true;
            }
            break;
        }
        case QEvent::FocusIn:
            // The property goes on the frame, though the focus is the line edit's; the event
            // itself still reaches the line edit.
            CWinUtil::setStyleProperty(this, "content_style", QStringLiteral("focused"));
            break;
        case QEvent::FocusOut:
            CWinUtil::setStyleProperty(this, "content_style", QStringLiteral("normal"));
            break;
        default:
            break;
        }
    }
    return QFrame::eventFilter(watched, event);
}

#include "CShortcutEdit.h"

#include "core/common/Helpers.h"
#include "ui/widgets/CToolTip.h"
#include "ui/widgets/KeyText.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>

const QString CShortcutEdit::kErrorRule = QStringLiteral("#c_shortcutView { color: red; }");

namespace {

bool isModifier(int key)
{
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Meta || key == Qt::Key_Alt;
}

} // namespace

CShortcutEdit::CShortcutEdit(QWidget* parent)
    : QFrame(parent)
{
    setupUi(this);
    finishTyping();
    setFixedSize(200, 20);
    c_shortcutView->move(0, 0);
    c_shortcutView->setFixedSize(170, 20);
    c_shortcutView->setFixedHeight(height());
    c_editButton->setGeometry(170, 0, 30, 20);
    c_editButton->hide();
    setFocusPolicy(Qt::StrongFocus);
    setStyleSheet(QString::fromUtf8(Util::readFile(QStringLiteral(":/qss/shortcut_edit_linux.qss"))));
    connect(c_editButton, &QPushButton::clicked, this, [this] {
        if (isRecording())
            finishTyping();
        else
            startTyping();
    });
}

void CShortcutEdit::setValue(const QVariant& value)
{
    if (value.isValid()) {
        m_keys.clear();
        const QVariantList list = value.toList();
        for (const QVariant& key : list) m_keys.append(key.toInt());
    }
    finishTyping();
}

QVariant CShortcutEdit::value() const
{
    QVariantList list;
    for (int key : m_keys) list.append(key);
    return list;
}

void CShortcutEdit::setValid(bool valid)
{
    m_invalid = !valid;
    QString sheet = c_shortcutView->styleSheet();
    if (valid) {
        if (sheet.endsWith(kErrorRule)) {
            sheet.chop(kErrorRule.size());
            c_shortcutView->setStyleSheet(sheet);
        }
    } else if (!sheet.endsWith(kErrorRule)) {
        c_shortcutView->setStyleSheet(sheet + kErrorRule);
    }
}

void CShortcutEdit::removeErrorRule()
{
    QString sheet = c_shortcutView->styleSheet();
    if (sheet.endsWith(kErrorRule)) {
        sheet.chop(kErrorRule.size());
        c_shortcutView->setStyleSheet(sheet);
    }
}

void CShortcutEdit::onKeySequenceIsAlreadyBeingUsed(const QKeySequence& keySequence)
{
    m_typedKeys.clear();
    finishTyping();
    showError(tr("The key sequence '%1' is already in use").arg(keySequence.toString(QKeySequence::PortableText)));
}

CShortcutEdit::SKeyValidation CShortcutEdit::validateKey(int key) const
{
    if (m_typedKeys.isEmpty() && !isModifier(key)) {
        return {1, tr("A shortcut can only start with %1, %2, %3 or %4")
                       .arg(keyToString(Qt::Key_Control), keyToString(Qt::Key_Alt), keyToString(Qt::Key_Shift),
                            keyToString(Qt::Key_Meta))};
    }
    if (m_typedKeys.contains(key)) return {3, tr("Shortcut can not contain the same key twice")};
    const auto modifiers = std::count_if(m_typedKeys.cbegin(), m_typedKeys.cend(), isModifier);
    if (modifiers > 2 && isModifier(key)) return {4, tr("Can't consist of special keys only")};
    if (key == Qt::Key_unknown) return {6, tr("Unknown key")};
    return {};
}

void CShortcutEdit::startTyping()
{
    m_state = Recording;
    removeErrorRule();
    c_shortcutView->setText(tr("Type shortcut"));
    setFocus(Qt::OtherFocusReason);
    m_typedKeys.clear();
    emit typingStarted();
}

void CShortcutEdit::finishTyping()
{
    if (m_state == Recording) {
        // Leave the recording state first, so a slot that re-enters sees it ended.
        m_state = Empty;
        emit typingFinished();
        setValid(!m_invalid);
    }
    if (!m_keys.isEmpty()) {
        m_state = Showing;
        c_shortcutView->setText(keysToString(m_keys));
    } else {
        m_state = Empty;
        c_shortcutView->setText(tr("Click to record shortcut"));
        m_keys.clear();
    }
}

void CShortcutEdit::keyPressEvent(QKeyEvent* event)
{
    int key = event->key();
    const SKeyValidation validation = validateKey(key);
    if (!isRecording()) {
        if (key == Qt::Key_Return || key == Qt::Key_End || key == Qt::Key_Space) {
            startTyping();
            event->accept();
        } else {
            event->ignore();
        }
        return;
    }
    if (key == Qt::Key_Escape) {
        finishTyping();
        event->accept();
        return;
    }
    if (validation.kind != 0) {
        showError(validation.message);
        event->ignore();
        return;
    }
    if (key == Qt::Key_Meta && event->modifiers().testFlag(Qt::ShiftModifier)) key = Qt::Key_Alt;
    m_typedKeys.append(key);
    c_shortcutView->setText(keysToString(m_typedKeys));
    if (!isModifier(key)) {
        m_keys = m_typedKeys;
        finishTyping();
        emit keyChanged(value());
    }
    event->accept();
}

void CShortcutEdit::keyReleaseEvent(QKeyEvent* event)
{
    if (!isRecording() || !m_typedKeys.contains(event->key())) return;
    m_typedKeys.removeAll(event->key());
    c_shortcutView->setText(keysToString(m_typedKeys));
}

void CShortcutEdit::focusOutEvent(QFocusEvent* event)
{
    if (event->reason() != Qt::ActiveWindowFocusReason) finishTyping();
    QFrame::focusOutEvent(event);
}

void CShortcutEdit::mousePressEvent(QMouseEvent* event)
{
    if (!isRecording()) startTyping();
    event->accept();
}

void CShortcutEdit::showError(const QString& text)
{
    QPalette palette = CToolTip::palette();
    palette.setColor(QPalette::All, QPalette::ToolTipText, Qt::red);
    CToolTip::setPalette(palette);
    CToolTip::showText(mapToGlobal(QPoint(0, 10)), text, this);
}

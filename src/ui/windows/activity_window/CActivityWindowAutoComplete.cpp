// The remembered descriptions under the popup's text field, and every key
// press of that field.
#include "ui/windows/activity_window/CActivityWindow.h"

#include "core/projects/CAbstractDescriptionStorage.h"
#include "core/settings/CAbstractSettingList.h"
#include "core/settings/CSetting.h"
#include "core/settings/SettingIds.h"
#include "tracking/manager/CAbstractTrackingManager.h"
#include "ui/widgets/CTextEdit.h"
#include "ui/windows/helpers/win_util/CWinUtil.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QTextCursor>

namespace Settings = PN::Core::Settings;

namespace {
constexpr int kMaxLines = 3;

bool autoCompleteOn(const std::shared_ptr<CAbstractSettingList>& settings)
{
    return settings->setting(Settings::ActivityAutoComplete)->value().toBool();
}

QList<QLabel*> infoLabels(QWidget* line)
{
    QList<QLabel*> labels;
    for (QLabel* label : line->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
        if (CWinUtil::hasStyleClass(label, QStringLiteral("auto-complete-info")))
            labels.append(label);
    return labels;
}
} // namespace

void CActivityWindow::updateAutoComplete(bool requery)
{
    c_autoCompleteContainer->hide();
    m_linesUpdating = true;
    setUpdatesEnabled(false);

    if (!autoCompleteOn(m_deps.get<CAbstractSettingList>()) || m_passive) {
        CWinUtil::adjustParentLayout(c_activityTextEdit);
        m_linesUpdating = false;
        setUpdatesEnabled(true);
        return;
    }

    m_projectId = m_deps.get<CAbstractTrackingManager>()->projectId();
    if (requery) {
        auto storage = m_deps.get<CAbstractDescriptionStorage>();
        QString text = c_activityTextEdit->toPlainText();
        if (!text.isEmpty()) {
            // The inline completion is not part of what was typed.
            const QTextCursor cursor = c_activityTextEdit->textCursor();
            if (cursor.hasSelection())
                text.remove(cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart());
            m_entries = storage->findDescriptions(m_projectId, text);
        } else {
            m_entries = storage->descriptions(m_projectId);
        }
        m_moreEntries = m_entries.size() > size_t(kMaxLines);
    }

    if (m_entries.size() > size_t(kMaxLines))
        m_entries.resize(kMaxLines);
    for (int i = 0; i < kMaxLines; ++i)
        m_lineContainers[i]->setVisible(size_t(i) < m_entries.size());
    if (m_entries.size() < m_previousLineCount)
        CWinUtil::adjustParentLayout(c_activityTextEdit);
    m_previousLineCount = m_entries.size();

    if (!m_entries.empty()) {
        const int count = int(m_entries.size());
        m_headerText = tr("%1%2 recent %3:")
                           .arg(count)
                           .arg(m_moreEntries ? QStringLiteral("+") : QString())
                           .arg(count == 1 ? tr("activity") : tr("activities"));
        c_autoCompleteHeader->setText(m_headerText);
        m_selectedLine = -1;
        refreshSelection();
    } else {
        m_linesUpdating = false;
    }
    setUpdatesEnabled(true);
}

void CActivityWindow::refreshSelection()
{
    m_linesUpdating = true;
    c_autoCompleteContainer->hide();
    for (int i = 0; i < kMaxLines; ++i) {
        QWidget* line = m_lineContainers[i];
        const bool selected = i == m_selectedLine;
        line->setStyleSheet(selected ? QStringLiteral("background-color: #bae9cf;")
                                     : QStringLiteral("background-color: white;"));
        for (QLabel* info : infoLabels(line))
            info->setVisible(selected);
    }
    c_autoCompleteHeader->setText(m_selectedLine >= 0 ? tr("Select Activity Description") : m_headerText);
    for (int i = 0; i < shownLineCount(); ++i)
        updateLineText(i);
    c_autoCompleteContainer->show();
    m_linesUpdating = false;
}

void CActivityWindow::updateLineText(int index)
{
    QLabel* label = m_lineLabels[index];
    int available = c_activityTextEdit->minimumWidth();
    if (index == m_selectedLine) {
        for (QLabel* info : infoLabels(m_lineContainers[index])) {
            info->adjustSize();
            available -= info->width() + m_lineContainers[index]->layout()->spacing();
        }
    }
    const QString text = QFontMetrics(label->font()).elidedText(m_entries.at(size_t(index)), Qt::ElideRight, available);
    if (label->text() != text) {
        label->setText(text);
        label->adjustSize();
    }
}

int CActivityWindow::shownLineCount() const
{
    return int(std::min(m_entries.size(), size_t(kMaxLines)));
}

bool CActivityWindow::isValidSelection() const
{
    return m_selectedLine >= 0 && m_selectedLine < shownLineCount();
}

void CActivityWindow::fitEditHeight()
{
    c_activityTextEdit->onTextChanged();
}

bool CActivityWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == c_activityTextEdit && event->type() == QEvent::KeyPress) {
        onTextEditKeyPress(static_cast<QKeyEvent*>(event));
        return true;
    }
    for (int i = 0; i < kMaxLines; ++i) {
        if (watched != m_lineContainers[i])
            continue;
        if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) {
            onLineHovered(i, event->type() == QEvent::Enter);
        } else if (event->type() == QEvent::MouseButtonRelease) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton)
                onLineClicked(i, mouse->globalPosition().toPoint());
        }
        break;
    }
    return CBasicWindowQt::eventFilter(watched, event);
}

void CActivityWindow::onLineHovered(int index, bool entered)
{
    if (m_linesUpdating)
        return;
    if (entered) {
        c_autoCompleteHeader->setText(tr("Select Activity Description"));
        if (m_selectedLine != index) {
            m_selectedLine = index;
            refreshSelection();
        }
    } else {
        c_autoCompleteHeader->setText(m_headerText);
        if (m_selectedLine != -1) {
            m_selectedLine = -1;
            refreshSelection();
        }
    }
}

void CActivityWindow::onLineClicked(int index, const QPoint& globalPos)
{
    if (size_t(index) >= m_entries.size())
        return;
    QWidget* line = m_lineContainers[index];
    const QString entry = m_entries.at(size_t(index));
    QWidget* under = line->childAt(line->mapFromGlobal(globalPos));
    if (under && under->objectName() == QStringLiteral("c_deleteLabel")) {
        m_deps.get<CAbstractDescriptionStorage>()->removeDescription(m_projectId, entry);
        updateAutoComplete(true);
        track("Button", "Delete Auto Complete Line");
    } else {
        // Plain text: a stored "<b>x</b>" is what the user typed, not markup.
        c_activityTextEdit->setPlainText(entry);
        fitEditHeight();
        c_activityTextEdit->selectAll();
        submitDescription();
        close();
        track("Button", "Select Auto Complete Line");
    }
    track("Button", "Auto Complete Line");
}

void CActivityWindow::onTextEditKeyPress(QKeyEvent* event)
{
    const bool listVisible = c_autoCompleteContainer->isVisible();
    switch (event->key()) {
    case Qt::Key_Escape:
        track("Shortcut", "Cancel Activity Description");
        close();
        return;
    case Qt::Key_Enter:
    case Qt::Key_Return:
        if (listVisible && isValidSelection()) {
            c_activityTextEdit->setPlainText(m_entries.at(size_t(m_selectedLine)));
            fitEditHeight();
            c_activityTextEdit->selectAll();
        }
        submitDescription();
        track("Shortcut", "Accept Activity Description");
        close();
        return;
    case Qt::Key_Delete:
        if (listVisible && isValidSelection()) {
            m_deps.get<CAbstractDescriptionStorage>()->removeDescription(m_projectId, m_entries.at(size_t(m_selectedLine)));
            m_selectedLine = -1;
            updateAutoComplete(true);
            track("Shortcut", "Delete Auto Complete Line");
            return;
        }
        break;
    case Qt::Key_Up:
        if (!listVisible)
            return;
        if (m_selectedLine == -1)
            m_selectedLine = shownLineCount() - 1;
        else if (m_selectedLine > 0)
            --m_selectedLine;
        else
            return;
        refreshSelection();
        track("Shortcut", "Move Auto Complete Line Up");
        return;
    case Qt::Key_Down:
        if (!listVisible || m_selectedLine + 1 >= shownLineCount() || !m_lineContainers[m_selectedLine + 1]->isVisible())
            return;
        ++m_selectedLine;
        refreshSelection();
        track("Shortcut", "Move Auto Complete Line Down");
        return;
    default:
        break;
    }
    handleTextKey(event);
}

void CActivityWindow::handleTextKey(QKeyEvent* event)
{
    const bool autoComplete = autoCompleteOn(m_deps.get<CAbstractSettingList>());
    const QString keyText = event->text();
    if (autoComplete && event->count() == 1 && !event->isAutoRepeat() && !keyText.isEmpty() && keyText.at(0).isPrint()) {
        QTextCursor cursor = c_activityTextEdit->textCursor();
        if (cursor.hasSelection() && cursor.position() == cursor.selectionStart()
            && keyText == cursor.selectedText().left(1)) {
            // Typing the next letter of the completion steps over it.
            const int end = cursor.selectionEnd();
            const int next = cursor.selectionStart() + 1;
            cursor.setPosition(end);
            cursor.setPosition(next, QTextCursor::KeepAnchor);
            c_activityTextEdit->setTextCursor(cursor);
            updateAutoComplete(true);
            return;
        }
    }

    const QString before = c_activityTextEdit->toPlainText();
    c_activityTextEdit->removeEventFilter(this);
    c_activityTextEdit->setUpdatesEnabled(false);
    QCoreApplication::sendEvent(c_activityTextEdit, event);
    c_activityTextEdit->setUpdatesEnabled(true);
    c_activityTextEdit->installEventFilter(this);

    const QString text = c_activityTextEdit->toPlainText();
    if (autoComplete && text != before) {
        m_entries = m_deps.get<CAbstractDescriptionStorage>()->findDescriptions(m_projectId, text);
        m_moreEntries = m_entries.size() > size_t(kMaxLines);
        const int key = event->key();
        if (!m_entries.empty() && key != Qt::Key_Backspace && key != Qt::Key_Delete) {
            const QString& best = m_entries.front();
            // The list ignores case; the completion does not.
            if (best.startsWith(text, Qt::CaseSensitive) && best.length() > text.length()) {
                const int position = c_activityTextEdit->textCursor().position();
                c_activityTextEdit->setPlainText(best);
                fitEditHeight();
                QTextCursor cursor = c_activityTextEdit->textCursor();
                cursor.setPosition(int(best.length()));
                cursor.setPosition(position, QTextCursor::KeepAnchor);
                c_activityTextEdit->setTextCursor(cursor);
            }
        }
    }
    updateAutoComplete(false);
}

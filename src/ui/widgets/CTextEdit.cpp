/*
 * Keeps the editor's height equal to its document's and filters what typing and pasting may add. A
 * change of text or of width leads to onTextChanged, which fixes the new height and has the parent
 * layout adjusted. Typing is checked after the key has been applied, while pasted text is cleaned
 * and cut before it is inserted. With m_growVertically off, the size is left alone.
 */
#include "ui/widgets/CTextEdit.h"

#include "ui/windows/helpers/win_util/CWinUtil.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QResizeEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <cmath>

namespace {
// The first text decides the width for the rest of the process.
bool s_widthFitted = false;
} // namespace

CTextEdit::CTextEdit(QWidget* parent)
    : QTextEdit(parent)
{
    connect(this, &QTextEdit::textChanged, this, &CTextEdit::onTextChanged);
}

void CTextEdit::setPlainText(const QString& text)
{
    QTextEdit::setPlainText(text);
    fitWidthOnce();
}

void CTextEdit::setText(const QString& text)
{
    QTextEdit::setText(text);
    fitWidthOnce();
}

void CTextEdit::fitWidthOnce()
{
    // Growth must be switched on before the text is set; otherwise this returns without using up
    // the one-time fit.
    if (!m_growVertically || s_widthFitted)
        return;
    s_widthFitted = true;
    document()->adjustSize();
    const QMargins margins = contentsMargins();
    document()->setTextWidth(width() - margins.left() - margins.right());
    resize(sizeHint());
}

void CTextEdit::onTextChanged()
{
    if (!m_growVertically)
        return;
    const int height = qRound(document()->size().height());
    // setFixedHeight sets the minimum height too, so minimumHeight() is the height applied last.
    // An equal value means there is nothing to lay out again.
    if (height != minimumHeight()) {
        setFixedHeight(height);
        CWinUtil::adjustParentLayout(this);
    }
}

void CTextEdit::resizeEvent(QResizeEvent* event)
{
    // Only a change of width goes on to onTextChanged. The resize caused by its own setFixedHeight
    // keeps the width and so ends here.
    QTextEdit::resizeEvent(event);
    // Text set before the first layout wrapped at the old width: the height
    // follows the lines at the new one.
    if (event->size().width() != event->oldSize().width())
        onTextChanged();
}

void CTextEdit::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (m_singleLineMode && (key == Qt::Key_Return || key == Qt::Key_Enter))
        return;
    if (tabChangesFocus() && (key == Qt::Key_Tab || key == Qt::Key_Backtab))
        return;
    QTextCursor cursor = textCursor();
    // The edit block joins everything this key does, such as replacing a selection, into one undo
    // step, so the undo() below takes back the whole key and nothing more.
    cursor.beginEditBlock();
    QTextEdit::keyPressEvent(event);
    cursor.endEditBlock();
    // A maximum of 0 means no limit.
    if (m_maxLength != 0 && toPlainText().length() > m_maxLength)
        undo();
}

void CTextEdit::insertFromMimeData(const QMimeData* source)
{
    if (!source->hasText())
        return;
    // Only the plain text is taken, so formatting on the clipboard is dropped.
    QString text = source->text();
    text.replace(QLatin1Char('\v'), QLatin1Char(' '))
        .replace(QLatin1Char('\b'), QLatin1Char(' '))
        .replace(QLatin1Char('\f'), QLatin1Char(' '));
    if (m_singleLineMode) {
        // A lone CR is left as it is.
        text.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(QLatin1Char('\n'), QLatin1Char(' '));
    }
    if (tabChangesFocus())
        text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    QTextCursor cursor = textCursor();
    if (m_maxLength != 0) {
        // The selection is about to be replaced, so its length counts as free. With a maximum of
        // 10, 8 characters present and 3 of them selected, room is 10 + 3 - 8 = 5.
        const int room = m_maxLength + cursor.selectedText().length() - toPlainText().length();
        text = room > 0 ? text.left(room) : QString();
    }
    // Inserting an empty text would delete the selection; returning here keeps it.
    if (text.isEmpty())
        return;
    cursor.insertText(text);
    cursor.clearSelection();
    setTextCursor(cursor);
}

void CTextEdit::paintEvent(QPaintEvent* event)
{
    if (!updatesEnabled())
        return;
    QTextEdit::paintEvent(event);
    // Without a valid colour of its own, the placeholder is left to QTextEdit.
    if (!m_placeholderTextColor.isValid() || !toPlainText().isEmpty())
        return;
    if (placeholderText().isEmpty() || !document()->isEmpty())
        return;
    QPainter painter(viewport());
    painter.setPen(m_placeholderTextColor);
    const int margin = int(document()->documentMargin());
    const QRect area = viewport()->rect().adjusted(margin, margin, -margin, -margin);
    painter.drawText(area, Qt::AlignTop | Qt::TextWordWrap, placeholderText());
}

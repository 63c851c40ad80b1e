/*
 * Stacks a closed view and a combo box on the same rectangle and shows one of them at a time. A
 * click on the view hides it and opens the combo box's list; picking an entry or closing the list
 * brings the view back. The view's label holds the current choice, so currentText() reads it from
 * there and not from the combo box.
 */
#include "ui/widgets/CLoginDropDownList.h"

#include "ui/widgets/CComboBox.h"
#include "ui/widgets/CItemView.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QSvgWidget>

CLoginDropDownList::CLoginDropDownList(QWidget* parent)
    : QFrame(parent)
    , m_regularView(new CItemView(this))
    , m_comboBox(new CComboBox(this))
{
    m_regularView->setObjectName(QStringLiteral("m_regularView"));
    m_comboBox->hide();
    m_regularView->arrow()->load(QStringLiteral(":/res/images/common/triangle-icon-down.svg"));
    m_regularView->arrow()->setFixedSize(8, 5);
    connect(m_regularView, &CItemView::clicked, this, &CLoginDropDownList::showPopup);
    // textActivated comes from the user's choice, also when the same entry is picked again, but
    // not from filling the list in setItems().
    connect(m_comboBox, &QComboBox::textActivated, this, &CLoginDropDownList::onTextSelected);
    connect(m_comboBox, &CComboBox::popupHidden, this, &CLoginDropDownList::hidePopup);
    layoutChildren();
}

void CLoginDropDownList::setIcon(const QString& path)
{
    m_regularView->icon()->load(path);
    m_regularView->icon()->setFixedSize(13, 14);
    m_regularView->icon()->show();
}

void CLoginDropDownList::setItems(const QStringList& items)
{
    m_items = items;
    // An empty list leaves the label's text and the combo box's entries as they were; showPopup()
    // then does nothing, as m_items is empty.
    if (!items.isEmpty()) {
        m_comboBox->setItems(items);
        m_regularView->label()->setText(items.first());
        m_filledIn = true;
    }
    m_regularView->arrow()->setVisible(items.size() > 1);
    m_comboBox->hide();
    m_regularView->show();
    applyViewStyle();
}

QString CLoginDropDownList::currentText() const
{
    return m_regularView->label()->text();
}

void CLoginDropDownList::showPopup()
{
    if (m_items.size() <= 1)
        return;
    m_regularView->hide();
    m_comboBox->show();
    m_comboBox->showPopup();
}

void CLoginDropDownList::hidePopup()
{
    m_comboBox->hide();
    m_regularView->show();
}

void CLoginDropDownList::onTextSelected(const QString& newText)
{
    // A pick ends the yellow tint even if the text stays the same, while the signal needs a real
    // change.
    m_filledIn = false;
    applyViewStyle();
    hidePopup();
    if (m_regularView->label()->text() != newText) {
        // Set before the signal, so a listener that calls currentText() gets the new text.
        m_regularView->label()->setText(newText);
        emit currentTextChanged(newText);
    }
}

void CLoginDropDownList::applyViewStyle()
{
    const QString background = m_filledIn ? QStringLiteral("#fffeef") : QStringLiteral("#ffffff");
    m_regularView->setStyleSheet(QStringLiteral("#m_regularView { border: 1px solid #d5d5d5; border-radius: 4px; "
                                                "background: %1; } QLabel { font-size: %2px; color: #686868; "
                                                "background: %1; }")
                                     .arg(background)
                                     .arg(14));
}

void CLoginDropDownList::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
        QKeyEvent copy(event->type(), event->key(), event->modifiers(), event->text());
        // sendEvent() delivers at once and doesn't take ownership, so a copy on the stack will do.
        QCoreApplication::sendEvent(m_comboBox, &copy);
    }
    QFrame::keyPressEvent(event);
}

void CLoginDropDownList::layoutChildren()
{
    m_regularView->setGeometry(rect());
    m_comboBox->setGeometry(rect());
}

void CLoginDropDownList::moveEvent(QMoveEvent* event)
{
    QFrame::moveEvent(event);
    layoutChildren();
}

void CLoginDropDownList::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    layoutChildren();
}

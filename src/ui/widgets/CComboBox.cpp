/*
 * Keeps the entries in m_items with the chosen one first and refills the combo box from that list
 * when the user picks an entry. The popup is wider than the box by a margin on each side, and its
 * width follows the box's moves and resizes.
 */
#include "ui/widgets/CComboBox.h"

#include "core/common/Helpers.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QStyledItemDelegate>
#include <QSvgWidget>

namespace {
constexpr int kListMargin = 5;
} // namespace

CComboBox::CComboBox(QWidget* parent)
    : QComboBox(parent)
{
    setItemDelegate(new QStyledItemDelegate(this));

    auto* shadow = new QGraphicsDropShadowEffect(view());
    shadow->setBlurRadius(4);
    shadow->setOffset(0);
    shadow->setColor(QColor(0, 0, 0, 60));   // a shadow, not a coloured glow
    view()->setGraphicsEffect(shadow);
    QWidget* popup = view()->window();
    popup->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    popup->setAttribute(Qt::WA_TranslucentBackground);

    m_tick = new QSvgWidget(QStringLiteral(":/res/images/login_dialog/tick.svg"), view());
    m_tick->setFixedSize(12, 9);
    m_tick->move(23, 25);
    // The tick lies over the list, so clicks must pass through it to the row below.
    m_tick->setAttribute(Qt::WA_TransparentForMouseEvents);

    setStyleSheet(QString::fromUtf8(Util::readFile(QStringLiteral(":/qss/login_drop_down_list.qss"))));
    connect(this, &QComboBox::textActivated, this, &CComboBox::onTextSelected);
}

void CComboBox::setItems(const QStringList& items)
{
    m_items = items;
    clear();
    insertItems(0, items);
}

// With a, b, c, choosing c gives c, a, b; a text not in the list is added in front. Refilling
// emits no textActivated, so this does not run again.
void CComboBox::onTextSelected(const QString& newText)
{
    QStringList items = m_items;
    items.removeOne(newText);
    items.prepend(newText);
    setItems(items);
}

void CComboBox::showPopup()
{
    const bool animated = QApplication::isEffectEnabled(Qt::UI_AnimateCombo);
    // The effect is a switch for the whole application, so it is put back once the popup is open.
    QApplication::setEffectEnabled(Qt::UI_AnimateCombo, false);
    QComboBox::showPopup();
    QApplication::setEffectEnabled(Qt::UI_AnimateCombo, animated);
    QWidget* popup = view()->window();
    popup->move(popup->pos() - QPoint(kListMargin, kListMargin));
}

void CComboBox::hidePopup()
{
    QComboBox::hidePopup();
    emit popupHidden();
}

void CComboBox::fitPopupWidth()
{
    // A 200 pixel box gets a 210 pixel popup, which showPopup shifts left by 5.
    view()->window()->setFixedWidth(width() + 2 * kListMargin);
}

void CComboBox::moveEvent(QMoveEvent* event)
{
    QComboBox::moveEvent(event);
    fitPopupWidth();
}

void CComboBox::resizeEvent(QResizeEvent* event)
{
    QComboBox::resizeEvent(event);
    fitPopupWidth();
}

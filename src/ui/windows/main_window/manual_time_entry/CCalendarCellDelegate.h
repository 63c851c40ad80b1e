#pragma once
// Paints the calendar popup's weekday names plainly centred, without the
// header background; the day cells keep the standard look.
#include <QStyledItemDelegate>

class CCalendarCellDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

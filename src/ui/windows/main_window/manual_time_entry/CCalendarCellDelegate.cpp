/*
 * Draws row 0 of the calendar's table itself and hands the other rows to the standard delegate.
 */
#include "ui/windows/main_window/manual_time_entry/CCalendarCellDelegate.h"

#include <QPainter>

void CCalendarCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const
{
    if (index.row() != 0) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // Row 0 holds the weekday names.
    painter->save();
    // Saving and restoring keeps this font and pen from leaking into cells painted later.
    painter->setFont(option.font);
    painter->setPen(option.palette.color(QPalette::Text));
    painter->drawText(option.rect, Qt::AlignCenter, index.data(Qt::DisplayRole).toString());
    painter->restore();
}

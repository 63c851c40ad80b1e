#include "BuddyLabelText.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>

namespace {

QLabel* labelAt(const QGridLayout* grid, int row, int column)
{
    QLayoutItem* item = grid->itemAtPosition(row, column);
    return item ? qobject_cast<QLabel*>(item->widget()) : nullptr;
}

QLabel* labelInFront(const QWidget* widget, QLayout* layout)
{
    const int index = layout->indexOf(widget);
    if (index < 0) return nullptr;
    if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
        int row, column, rowSpan, columnSpan;
        grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
        if (column == 0) return nullptr;
        QLabel* label = labelAt(grid, row, column - 1);
        if (!label && column >= 2) label = labelAt(grid, row, column - 2);
        return label;
    }
    if (auto* form = qobject_cast<QFormLayout*>(layout)) {
        int row;
        QFormLayout::ItemRole role;
        form->getItemPosition(index, &row, &role);
        QLayoutItem* item = form->itemAt(row, QFormLayout::LabelRole);
        return item ? qobject_cast<QLabel*>(item->widget()) : nullptr;
    }
    return nullptr;
}

} // namespace

QString buddyLabelText(const QWidget* widget)
{
    QWidget* parent = widget ? widget->parentWidget() : nullptr;
    QLayout* layout = parent ? parent->layout() : nullptr;
    QLabel* label = layout ? labelInFront(widget, layout) : nullptr;
    if (!label) return {};
    QString text = label->text();
    if (text.endsWith(QLatin1Char(':'))) text.chop(1);
    return text;
}

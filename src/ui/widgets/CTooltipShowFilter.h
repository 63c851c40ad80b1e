#pragma once
// Gives any watched widget a tooltip that shows as soon as the pointer enters.
// Never consumes an event.
#include <QObject>

class CTooltipShowFilter : public QObject
{
public:
    explicit CTooltipShowFilter(QObject* parent = nullptr);

    bool eventFilter(QObject* watched, QEvent* event) override;
};

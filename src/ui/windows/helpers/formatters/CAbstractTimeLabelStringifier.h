#pragma once
#include <QDateTime>
#include <QString>

// When a project was last worked on and for how long: "yesterday 02:30".
class CAbstractTimeLabelStringifier
{
public:
    virtual ~CAbstractTimeLabelStringifier() = default;
    virtual QString toString(const QDateTime& dateTime, int seconds) const = 0;
};

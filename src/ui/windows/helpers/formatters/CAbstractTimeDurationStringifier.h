#pragma once
#include <QString>

struct STimeDurationParts
{
    int days = 0;
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
};

// Turns a number of seconds into the texts the windows show.
class CAbstractTimeDurationStringifier
{
public:
    virtual ~CAbstractTimeDurationStringifier() = default;
    // A running timer: 1:05:07, 2 days, 0:05.
    virtual QString toLongString(int seconds) const = 0;
    // A compact amount: 01 h 05 m, 45 s.
    virtual QString toShortString(int seconds) const = 0;
    virtual STimeDurationParts split(int seconds) const = 0;
};

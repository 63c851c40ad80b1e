/*
 * Declares the label text made from a date and an amount of seconds.
 */
#pragma once
#include "ui/windows/helpers/formatters/CAbstractTimeLabelStringifier.h"

class CStandardTimeLabelStringifier : public CAbstractTimeLabelStringifier
{
public:
    QString toString(const QDateTime& dateTime, int seconds) const override;
};

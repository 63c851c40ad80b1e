/*
 * Declares the conversion of a duration in seconds to long text, short text or separate parts,
 * overriding the abstract stringifier.
 */
#pragma once
#include "ui/windows/helpers/formatters/CAbstractTimeDurationStringifier.h"

class CStandardTimeDurationStringifier : public CAbstractTimeDurationStringifier
{
public:
    QString toLongString(int seconds) const override;
    QString toShortString(int seconds) const override;
    STimeDurationParts split(int seconds) const override;
};

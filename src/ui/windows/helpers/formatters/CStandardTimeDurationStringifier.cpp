#include "ui/windows/helpers/formatters/CStandardTimeDurationStringifier.h"

#include <QObject>

namespace {

QString twoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

QString clockText(const STimeDurationParts& parts)
{
    if (parts.hours <= 0)
        return QObject::tr("%1:%2").arg(parts.minutes).arg(twoDigits(parts.seconds));
    return QObject::tr("%1:%2:%3").arg(parts.hours).arg(twoDigits(parts.minutes), twoDigits(parts.seconds));
}

} // namespace

STimeDurationParts CStandardTimeDurationStringifier::split(int seconds) const
{
    STimeDurationParts parts;
    parts.days = seconds / 86400;
    parts.hours = (seconds % 86400) / 3600;
    parts.minutes = seconds / 60 - (seconds / 3600) * 60;
    parts.seconds = seconds % 60;
    return parts;
}

QString CStandardTimeDurationStringifier::toLongString(int seconds) const
{
    const STimeDurationParts parts = split(seconds);
    if (parts.days == 0)
        return clockText(parts);
    if (parts.days == 1)
        return QObject::tr("1 day, %1").arg(clockText(parts));
    return QObject::tr("%1 days, %2").arg(parts.days).arg(clockText(parts));
}

QString CStandardTimeDurationStringifier::toShortString(int seconds) const
{
    const STimeDurationParts parts = split(seconds);
    QString text;
    if (parts.days >= 1)
        text += QObject::tr("%1 d ").arg(parts.days);
    if (parts.hours >= 1)
        text += QObject::tr("%1 h ").arg(twoDigits(parts.hours));
    if (parts.minutes >= 1)
        text += QObject::tr("%1 m").arg(twoDigits(parts.minutes));
    // Seconds only for amounts under a minute.
    if (seconds <= 59)
        text += QObject::tr("%1 s").arg(parts.seconds);
    return text;
}

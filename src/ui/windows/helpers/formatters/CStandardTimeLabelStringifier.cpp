/*
 * Builds a label from a date and an amount of seconds, such as "today 01:30". The day part is a
 * word for yesterday, today and tomorrow and a shortened month with the day number otherwise; the
 * amount follows as hours and minutes. An amount of zero or less gives an empty string.
 */
#include "ui/windows/helpers/formatters/CStandardTimeLabelStringifier.h"

#include <QObject>
#include <QTime>

namespace {

QString monthName(int month)
{
    static const char* const names[] = {
        QT_TRANSLATE_NOOP("QObject", "January"), QT_TRANSLATE_NOOP("QObject", "February"),
        QT_TRANSLATE_NOOP("QObject", "March"), QT_TRANSLATE_NOOP("QObject", "April"),
        QT_TRANSLATE_NOOP("QObject", "May"), QT_TRANSLATE_NOOP("QObject", "June"),
        QT_TRANSLATE_NOOP("QObject", "July"), QT_TRANSLATE_NOOP("QObject", "August"),
        QT_TRANSLATE_NOOP("QObject", "September"), QT_TRANSLATE_NOOP("QObject", "October"),
        QT_TRANSLATE_NOOP("QObject", "November"), QT_TRANSLATE_NOOP("QObject", "December")};
    // An invalid QDate reports month 0, which would index names[-1].
    if (month < 1 || month > 12)
        return QString();
    // Cut after translation, so translated names are shortened to three characters too.
    return QObject::tr(names[month - 1]).left(3);
}

QString dayLabel(const QDate& date)
{
    // Read once: the comparisons below agree on the day even if midnight passes between them.
    const QDate today = QDate::currentDate();
    if (date == today)
        return QObject::tr("today");
    if (date == today.addDays(-1))
        return QObject::tr("yesterday");
    if (date == today.addDays(1))
        return QObject::tr("tomorrow");
    return QObject::tr("on %1, %2").arg(monthName(date.month())).arg(date.day());
}

} // namespace

QString CStandardTimeLabelStringifier::toString(const QDateTime& dateTime, int seconds) const
{
    if (seconds <= 0)
        return QString();
    // Amounts of a day or more wrap around midnight.
    const QString amount = QTime(0, 0).addSecs(seconds).toString(QStringLiteral("HH:mm"));
    // 5400 seconds give "01:30"; 59 give "00:00", as the seconds are dropped.
    return QObject::tr("%1 %2").arg(dayLabel(dateTime.date()), amount);
}

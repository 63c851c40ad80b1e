#include "core/common/ZonedTime.h"

#include "core/common/ZoneFiles.h"

#include <QTimeZone>

namespace {

// The zone in force, by its region/city name also where the system names a
// zone file's path; invalid when no zone can be named with the rules the C
// library reads.
QTimeZone systemZone()
{
    const QTimeZone zone = QTimeZone::systemTimeZone();
    const QByteArray id = zone.isValid() ? zone.id() : QTimeZone::systemTimeZoneId();
    if (!Util::isZoneFilePath(id))
        return Util::zoneInZoneDirectory(zone);
    return Util::zoneOfFile(QString::fromLocal8Bit(id));
}

} // namespace

namespace Util {

QDateTime zonedDateTime(qint64 msecs)
{
    const QTimeZone zone = systemZone();
    if (zone.isValid())
        return QDateTime::fromMSecsSinceEpoch(msecs, zone);
    // No named zone to be found: the offset in force now keeps the instant too.
    return QDateTime::fromMSecsSinceEpoch(msecs, Qt::OffsetFromUTC,
                                          QDateTime::fromMSecsSinceEpoch(msecs).offsetFromUtc());
}

QDateTime currentZonedDateTime()
{
    return zonedDateTime(QDateTime::currentMSecsSinceEpoch());
}

QDateTime pinnedToZone(const QDateTime& dateTime)
{
    if (!dateTime.isValid() || dateTime.timeSpec() != Qt::LocalTime)
        return dateTime;
    return zonedDateTime(dateTime.toMSecsSinceEpoch());
}

QByteArray zoneId(const QDateTime& dateTime)
{
    return pinnedToZone(dateTime).timeZone().id();
}

} // namespace Util

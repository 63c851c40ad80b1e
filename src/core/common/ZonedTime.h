#pragma once
// Moments that keep their instant when the system's time zone changes.
// A QDateTime in local time is re-read through whatever zone is in force at
// each conversion, so a value kept across a zone change would move; these are
// pinned to the zone in force when they are made.
#include <QDateTime>

namespace Util {

// Now, in the zone in force now.
QDateTime currentZonedDateTime();
// The instant msecs (since the epoch), shown in the zone in force now.
QDateTime zonedDateTime(qint64 msecs);
// The same instant, pinned to the zone in force now when it is in local time.
QDateTime pinnedToZone(const QDateTime& dateTime);
// The identifier of dateTime's zone: a region/city name, or where no zone can
// be named, the UTC offset's ("UTC+05:30"); a value in local time is read in
// the zone in force now.
QByteArray zoneId(const QDateTime& dateTime);

} // namespace Util

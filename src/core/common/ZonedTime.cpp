#include "core/common/ZonedTime.h"

#include <QTimeZone>

namespace Util {

QDateTime zonedDateTime(qint64 msecs)
{
    const QTimeZone zone = QTimeZone::systemTimeZone();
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

} // namespace Util

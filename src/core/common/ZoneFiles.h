#pragma once
// The system's zone may come as a zone file's path (TZ=":/path", or Qt's id
// for an /etc/localtime that is a copy rather than a link). Activities carry a
// region/city name, never a path: the name is read from where the file links
// into a zone directory, or from the zone in the zone directory (TZDIR, else
// /usr/share/zoneinfo) whose data the file holds. Qt ignores TZDIR and loads
// every name from /usr/share/zoneinfo, so a name is given only where the
// system's file of that name holds the same bytes as the file the C library
// reads; otherwise times carry the UTC offset. Only a regular file of a zone
// file's size is read.
#include <QString>
#include <QTimeZone>

namespace Util {

// True for a zone identifier that is a file's path.
bool isZoneFilePath(const QByteArray& id);

// The named zone the file at path stands for; invalid when none is found, at
// once for a device, a FIFO or a directory. The answer is kept until the file
// changes, so asking at every tick costs two stat calls; what the file was
// found to be is logged once until that changes. Safe from any thread, also
// while the process exits.
QTimeZone zoneOfFile(const QString& path);

// zone, which TZ names, where the C library reads the file of that name in
// TZDIR: as zoneOfFile for that file, so invalid where its rules are not the
// system's. Without TZDIR, zone itself.
QTimeZone zoneInZoneDirectory(const QTimeZone& zone);

} // namespace Util

#include "core/common/ZoneFiles.h"

#include "core/logging/Log.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QMutex>

#include <algorithm>
#include <array>
#include <optional>
#include <tuple>

#include <sys/stat.h>

namespace {

const QString kZoneInfo = QStringLiteral("/usr/share/zoneinfo");
// A zone directory holds about 2,000 files; the search stops well beyond.
constexpr int kMaxFilesSearched = 10000;
// Zone files are a few kilobytes; anything far larger is no zone data.
constexpr qint64 kMaxZoneFileSize = 1 << 20;
// The kernel's own limit on nested links.
constexpr int kMaxLinkSteps = 40;

// Which file a path stands for, and its state: the link itself and what it
// leads to, so that a replaced link or a rewritten file is seen.
using FileIdentity = std::array<qint64, 9>;

std::optional<FileIdentity> identify(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat link = {};
    struct stat file = {};
    if (::lstat(name.constData(), &link) != 0 || ::stat(name.constData(), &file) != 0)
        return std::nullopt;
    return FileIdentity{qint64(link.st_dev), qint64(link.st_ino), qint64(link.st_mtim.tv_sec),
                        qint64(link.st_mtim.tv_nsec), qint64(file.st_dev), qint64(file.st_ino),
                        qint64(file.st_size), qint64(file.st_mtim.tv_sec), qint64(file.st_mtim.tv_nsec)};
}

QTimeZone namedZone(const QString& name)
{
    return name.isEmpty() ? QTimeZone() : QTimeZone(name.toUtf8());
}

// The part after "zoneinfo/" of the path or of a link on the way from it.
QString nameFromLinks(const QString& path)
{
    const QLatin1StringView zoneInfo("/zoneinfo/");
    QString current = path;
    for (int step = 0; step < kMaxLinkSteps && !current.isEmpty(); ++step) {
        const qsizetype at = current.indexOf(zoneInfo);
        if (at >= 0)
            return current.mid(at + zoneInfo.size());
        current = QFile::symLinkTarget(current);
    }
    return QString();
}

// The installed zone whose file holds the same data. Where several do, a
// zone Qt lists (a region/city) comes first, then the shortest name.
QString nameFromData(const QString& path)
{
    QFile file(path);
    if (file.size() > kMaxZoneFileSize || !file.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray data = file.readAll();
    if (!data.startsWith("TZif"))
        return QString();

    const QDir root(kZoneInfo);
    QStringList matches;
    QDirIterator it(kZoneInfo, QDir::Files | QDir::NoSymLinks, QDirIterator::Subdirectories);
    int searched = 0;
    for (; it.hasNext() && searched < kMaxFilesSearched; ++searched) {
        it.next();
        if (it.fileInfo().size() != data.size())
            continue;
        QFile candidate(it.filePath());
        if (candidate.open(QIODevice::ReadOnly) && candidate.readAll() == data)
            matches.append(root.relativeFilePath(it.filePath()));
    }
    if (it.hasNext())
        logWarning(QStringLiteral("Time zone search stopped after %1 files of %2").arg(searched).arg(kZoneInfo));

    const QList<QByteArray> listed = QTimeZone::availableTimeZoneIds();
    const auto rank = [&listed](const QString& name) {
        return std::make_tuple(!listed.contains(name.toUtf8()), name.size(), name);
    };
    std::sort(matches.begin(), matches.end(),
              [&rank](const QString& a, const QString& b) { return rank(a) < rank(b); });
    for (const QString& name : std::as_const(matches))
        if (namedZone(name).isValid())
            return name;
    return QString();
}

QTimeZone resolve(const QString& path)
{
    const QTimeZone linked = namedZone(nameFromLinks(path));
    if (linked.isValid()) {
        logInfo(QStringLiteral("Time zone file %1 names the zone %2").arg(path, QString::fromUtf8(linked.id())));
        return linked;
    }
    const QTimeZone matched = namedZone(nameFromData(path));
    if (matched.isValid()) {
        logInfo(QStringLiteral("Time zone file %1 holds the zone %2").arg(path, QString::fromUtf8(matched.id())));
        return matched;
    }
    logWarning(QStringLiteral("Time zone file %1 is no link into a zone directory and matches no zone in %2: "
                              "times carry their UTC offset instead of a zone name")
                   .arg(path, kZoneInfo));
    return QTimeZone();
}

struct SKnownFile
{
    std::optional<FileIdentity> identity;
    QTimeZone zone;
};

} // namespace

namespace Util {

bool isZoneFilePath(const QByteArray& id)
{
    return id.startsWith('/');
}

QTimeZone zoneOfFile(const QString& path)
{
    static QMutex mutex;
    static QHash<QString, SKnownFile> known;

    const std::optional<FileIdentity> identity = identify(path);
    {
        QMutexLocker lock(&mutex);
        const auto it = known.constFind(path);
        if (it != known.cend() && it->identity == identity)
            return it->zone;
    }
    // Two threads may both search once; they find the same zone.
    const QTimeZone zone = identity ? resolve(path) : QTimeZone();
    if (!identity)
        logWarning(QStringLiteral("Time zone file %1 cannot be read: times carry their UTC offset").arg(path));
    QMutexLocker lock(&mutex);
    known.insert(path, {identity, zone});
    return zone;
}

} // namespace Util

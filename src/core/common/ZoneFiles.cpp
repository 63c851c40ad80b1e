#include "core/common/ZoneFiles.h"

#include "core/logging/Log.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QMutex>

#include <algorithm>
#include <optional>
#include <tuple>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr QLatin1StringView kZoneInfo("/usr/share/zoneinfo");
// A zone directory holds about 2,000 files; the search stops well beyond.
constexpr int kMaxFilesSearched = 10000;
// Zone files are a few kilobytes; anything far larger is no zone data.
constexpr qint64 kMaxZoneFileSize = 1 << 20;
// The kernel's own limit on nested links.
constexpr int kMaxLinkSteps = 40;

// Which file a path stands for, and its state: the link itself and what it
// leads to, so that a replaced link or a rewritten file is seen.
struct SFileIdentity
{
    qint64 linkDevice = 0;
    qint64 linkInode = 0;
    qint64 linkModifiedSeconds = 0;
    qint64 linkModifiedNanoseconds = 0;
    qint64 device = 0;
    qint64 inode = 0;
    qint64 type = 0; // the S_IFMT bits of the mode
    qint64 size = 0;
    qint64 modifiedSeconds = 0;
    qint64 modifiedNanoseconds = 0;

    bool operator==(const SFileIdentity&) const = default;
};

std::optional<SFileIdentity> identify(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat link = {};
    struct stat file = {};
    if (::lstat(name.constData(), &link) != 0 || ::stat(name.constData(), &file) != 0)
        return std::nullopt;
    return SFileIdentity{.linkDevice = qint64(link.st_dev),
                         .linkInode = qint64(link.st_ino),
                         .linkModifiedSeconds = qint64(link.st_mtim.tv_sec),
                         .linkModifiedNanoseconds = qint64(link.st_mtim.tv_nsec),
                         .device = qint64(file.st_dev),
                         .inode = qint64(file.st_ino),
                         .type = qint64(file.st_mode & S_IFMT),
                         .size = qint64(file.st_size),
                         .modifiedSeconds = qint64(file.st_mtim.tv_sec),
                         .modifiedNanoseconds = qint64(file.st_mtim.tv_nsec)};
}

// The file's bytes where it is still a regular file of at most a zone file's
// size when opened; the open never waits (the file may have been replaced by
// a FIFO since it was looked at), the read stops one byte past the limit.
std::optional<QByteArray> readZoneFile(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    struct stat opened = {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_size > kMaxZoneFileSize)
        return std::nullopt;
    QByteArray data = file.read(kMaxZoneFileSize + 1);
    if (data.size() > kMaxZoneFileSize)
        return std::nullopt;
    return data;
}

// The zone directory: TZDIR where set, as the C library and Qt read it.
QString zoneDirectory()
{
    const QString set = qEnvironmentVariable("TZDIR");
    return set.isEmpty() ? QString(kZoneInfo) : QDir::cleanPath(QDir(set).absolutePath());
}

QTimeZone namedZone(const QString& name)
{
    return name.isEmpty() ? QTimeZone() : QTimeZone(name.toUtf8());
}

// posix/ holds the zones of the top level again, right/ the same rules
// counting leap seconds: the plain name is the zone's own.
QString canonicalName(const QString& name)
{
    for (const QLatin1StringView flavour : {QLatin1StringView("posix/"), QLatin1StringView("right/")}) {
        if (name.startsWith(flavour)) {
            const QString plain = name.mid(flavour.size());
            if (namedZone(plain).isValid())
                return plain;
        }
    }
    return name;
}

// The part after the zone directory or "zoneinfo/" of the path or of a link
// on the way from it.
QString nameFromLinks(const QString& path, const QString& zoneDir)
{
    const QString zoneDirPrefix = zoneDir + QLatin1Char('/');
    const QLatin1StringView zoneInfo("/zoneinfo/");
    QString current = path;
    for (int step = 0; step < kMaxLinkSteps && !current.isEmpty(); ++step) {
        if (current.startsWith(zoneDirPrefix))
            return current.mid(zoneDirPrefix.size());
        const qsizetype at = current.indexOf(zoneInfo);
        if (at >= 0)
            return current.mid(at + zoneInfo.size());
        current = QFile::symLinkTarget(current);
    }
    return QString();
}

// The installed zone whose file holds the same data. Where several do, a
// zone Qt lists (a region/city) comes first, then the shortest name.
QString nameFromData(const QString& path, const QString& zoneDir)
{
    const std::optional<QByteArray> data = readZoneFile(path);
    if (!data || !data->startsWith("TZif"))
        return QString();

    const QDir root(zoneDir);
    QStringList matches;
    QDirIterator it(zoneDir, QDir::Files | QDir::NoSymLinks, QDirIterator::Subdirectories);
    int searched = 0;
    for (; it.hasNext() && searched < kMaxFilesSearched; ++searched) {
        it.next();
        if (it.fileInfo().size() == data->size() && readZoneFile(it.filePath()) == data)
            matches.append(canonicalName(root.relativeFilePath(it.filePath())));
    }
    if (it.hasNext())
        logWarning(QStringLiteral("Time zone search stopped after %1 files of %2").arg(searched).arg(zoneDir));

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

// Only a regular file of a zone file's size is read: a device may never end
// (/dev/zero) and opening a FIFO waits for a writer.
QTimeZone resolve(const QString& path, const SFileIdentity& identity)
{
    if (identity.type != S_IFREG || identity.size > kMaxZoneFileSize) {
        const QString what = identity.type != S_IFREG
                                 ? QStringLiteral("is no regular file (a device, a FIFO or a directory)")
                                 : QStringLiteral("holds %1 bytes, more than a zone file's %2")
                                       .arg(identity.size)
                                       .arg(kMaxZoneFileSize);
        logWarning(QStringLiteral("Time zone file %1 %2: times carry their UTC offset instead of a zone name")
                       .arg(path, what));
        return QTimeZone();
    }
    const QString zoneDir = zoneDirectory();
    const QTimeZone linked = namedZone(canonicalName(nameFromLinks(path, zoneDir)));
    if (linked.isValid()) {
        logInfo(QStringLiteral("Time zone file %1 names the zone %2").arg(path, QString::fromUtf8(linked.id())));
        return linked;
    }
    const QTimeZone matched = namedZone(nameFromData(path, zoneDir));
    if (matched.isValid()) {
        logInfo(QStringLiteral("Time zone file %1 holds the zone %2").arg(path, QString::fromUtf8(matched.id())));
        return matched;
    }
    logWarning(QStringLiteral("Time zone file %1 is no link into a zone directory and matches no zone in %2: "
                              "times carry their UTC offset instead of a zone name")
                   .arg(path, zoneDir));
    return QTimeZone();
}

struct SKnownFile
{
    std::optional<SFileIdentity> identity;
    QTimeZone zone;
};

struct SKnownFiles
{
    QMutex mutex;
    QHash<QString, SKnownFile> files;
};

// Never destroyed: a thread left running at exit (the database's) may still
// read a zoned time while the statics are destroyed.
SKnownFiles& knownFiles()
{
    static auto* const known = new SKnownFiles();
    return *known;
}

} // namespace

namespace Util {

bool isZoneFilePath(const QByteArray& id)
{
    return id.startsWith('/');
}

QTimeZone zoneOfFile(const QString& path)
{
    SKnownFiles& known = knownFiles();
    const std::optional<SFileIdentity> identity = identify(path);
    {
        QMutexLocker lock(&known.mutex);
        const auto it = known.files.constFind(path);
        if (it != known.files.cend() && it->identity == identity)
            return it->zone;
    }
    // Two threads may both search once; they find the same zone.
    const QTimeZone zone = identity ? resolve(path, *identity) : QTimeZone();
    if (!identity)
        logWarning(QStringLiteral("Time zone file %1 cannot be read: times carry their UTC offset").arg(path));
    QMutexLocker lock(&known.mutex);
    known.files.insert(path, {identity, zone});
    return zone;
}

} // namespace Util

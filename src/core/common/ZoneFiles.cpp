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

// The zone directory the C library reads: TZDIR where set. Qt reads
// /usr/share/zoneinfo whatever TZDIR says.
QString zoneDirectory()
{
    const QString set = qEnvironmentVariable("TZDIR");
    return set.isEmpty() ? QString(kZoneInfo) : QDir::cleanPath(QDir(set).absolutePath());
}

// Qt loads a zone name with the rules of the system's file of that name: a
// name stands for zone data only where that file holds the same bytes. A name
// under posix/ or right/ is compared with the system's file there.
bool systemHolds(const QString& name, const QByteArray& data)
{
    return readZoneFile(QString(kZoneInfo) + QLatin1Char('/') + name) == data;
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

// The names (below the zone directory) of the zones Qt knows whose files
// hold data. A zone Qt lists (a region/city) comes first, then the shortest name.
QStringList namesFromData(const QByteArray& data, const QString& zoneDir)
{
    if (!data.startsWith("TZif"))
        return {};

    const QDir root(zoneDir);
    QStringList matches;
    QDirIterator it(zoneDir, QDir::Files | QDir::NoSymLinks, QDirIterator::Subdirectories);
    int searched = 0;
    for (; it.hasNext() && searched < kMaxFilesSearched; ++searched) {
        it.next();
        if (it.fileInfo().size() == data.size() && readZoneFile(it.filePath()) == data) {
            const QString name = root.relativeFilePath(it.filePath());
            if (namedZone(canonicalName(name)).isValid())
                matches.append(name);
        }
    }
    if (it.hasNext())
        logWarning(QStringLiteral("Time zone search stopped after %1 files of %2").arg(searched).arg(zoneDir));

    const QList<QByteArray> listed = QTimeZone::availableTimeZoneIds();
    const auto rank = [&listed](const QString& name) {
        const QString plain = canonicalName(name);
        return std::make_tuple(!listed.contains(plain.toUtf8()), plain.size(), plain);
    };
    std::sort(matches.begin(), matches.end(),
              [&rank](const QString& a, const QString& b) { return rank(a) < rank(b); });
    return matches;
}

// What a file was found to stand for. The log says it once until the verdict
// or its subject changes: a file that keeps changing is not logged at every tick.
enum class EVerdict { Unreadable, NotRegular, Oversized, Linked, Matched, OtherRules, Unmatched };

struct SFinding
{
    QTimeZone zone;
    EVerdict verdict = EVerdict::Unreadable;
    QString subject; // the zone named, the name whose rules differ, the directory searched
    QString message;
};

SFinding offsetOnly(EVerdict verdict, const QString& subject, const QString& message)
{
    return {QTimeZone(), verdict, subject,
            message + QStringLiteral(": times carry their UTC offset instead of a zone name")};
}

SFinding unreadable(const QString& path)
{
    return offsetOnly(EVerdict::Unreadable, QString(), QStringLiteral("Time zone file %1 cannot be read").arg(path));
}

SFinding otherRules(const QString& path, const QString& name)
{
    return offsetOnly(EVerdict::OtherRules, name,
                      QStringLiteral("Time zone file %1 holds other data for %2 than %3/%2, "
                                     "whose rules Qt gives that name")
                          .arg(path, name, kZoneInfo));
}

// Only a regular file of a zone file's size is read: a device may never end
// (/dev/zero) and opening a FIFO waits for a writer.
SFinding resolve(const QString& path, const SFileIdentity& identity)
{
    if (identity.type != S_IFREG)
        return offsetOnly(EVerdict::NotRegular, QString(),
                          QStringLiteral("Time zone file %1 is no regular file (a device, a FIFO or a directory)")
                              .arg(path));
    if (identity.size > kMaxZoneFileSize)
        return offsetOnly(EVerdict::Oversized, QString(),
                          QStringLiteral("Time zone file %1 holds %2 bytes, more than a zone file's %3")
                              .arg(path)
                              .arg(identity.size)
                              .arg(kMaxZoneFileSize));
    const std::optional<QByteArray> data = readZoneFile(path);
    if (!data)
        return unreadable(path);

    const QString zoneDir = zoneDirectory();
    const QString linkedName = nameFromLinks(path, zoneDir);
    const QTimeZone linked = namedZone(canonicalName(linkedName));
    if (linked.isValid()) {
        if (!systemHolds(linkedName, *data))
            return otherRules(path, linkedName);
        const QString id = QString::fromUtf8(linked.id());
        return {linked, EVerdict::Linked, id, QStringLiteral("Time zone file %1 names the zone %2").arg(path, id)};
    }
    const QStringList matches = namesFromData(*data, zoneDir);
    for (const QString& name : matches) {
        if (systemHolds(name, *data)) {
            const QTimeZone matched = namedZone(canonicalName(name));
            const QString id = QString::fromUtf8(matched.id());
            return {matched, EVerdict::Matched, id,
                    QStringLiteral("Time zone file %1 holds the zone %2").arg(path, id)};
        }
    }
    if (!matches.isEmpty())
        return otherRules(path, matches.first());
    return offsetOnly(EVerdict::Unmatched, zoneDir,
                      QStringLiteral("Time zone file %1 is no link into a zone directory and matches no zone in %2")
                          .arg(path, zoneDir));
}

struct SKnownFile
{
    std::optional<SFileIdentity> identity;
    QTimeZone zone;
    EVerdict verdict = EVerdict::Unreadable;
    QString subject;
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
    const SFinding found = identity ? resolve(path, *identity) : unreadable(path);
    bool changed = true;
    {
        QMutexLocker lock(&known.mutex);
        const auto it = known.files.constFind(path);
        changed = it == known.files.cend() || it->verdict != found.verdict || it->subject != found.subject;
        known.files.insert(path, {identity, found.zone, found.verdict, found.subject});
    }
    if (changed && found.zone.isValid())
        logInfo(found.message);
    else if (changed)
        logWarning(found.message);
    return found.zone;
}

QTimeZone zoneInZoneDirectory(const QTimeZone& zone)
{
    if (!zone.isValid() || !qEnvironmentVariableIsSet("TZDIR"))
        return zone;
    QByteArray named = qgetenv("TZ");
    if (named.startsWith(':'))
        named.remove(0, 1);
    // Where Qt named the zone otherwise (from /etc/localtime's link), the C
    // library reads that file, not TZDIR.
    if (named != zone.id())
        return zone;
    const QString zoneDir = zoneDirectory();
    if (zoneDir == kZoneInfo)
        return zone;
    return zoneOfFile(zoneDir + QLatin1Char('/') + QString::fromUtf8(named));
}

} // namespace Util

#include "core/logging/log_files/LogFiles.h"

#include "core/common/Exceptions.h"
#include "core/common/Locations.h"
#include "core/logging/Log.h"
#include "core/logging/log_files/CFileCompressor.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>


QString previousLogFilePath(const QString& path)
{
    return QStringLiteral("%1.old").arg(path);
}

void rotateLogFile(const QString& path)
{
    const QFileInfo info(path);
    const QString directory = info.absolutePath();
    if (!QFileInfo::exists(directory)) {
        try {
            Util::createDirectory(directory);
        } catch (const PN::Exceptions::CCreateDirectoryException&) {
            // The log then goes to the console only.
        }
        return;
    }

    const QString previous = previousLogFilePath(path);
    if (QFileInfo::exists(previous) || QFileInfo(previous).isSymLink())
        QFile::remove(previous);
    if (QFileInfo::exists(path))
        QFile::rename(path, previous);
}

QString archiveFileName()
{
    return QStringLiteral("%1.log.gz").arg(QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss")));
}

bool isLogArchiveName(const QString& fileName)
{
    static const QRegularExpression pattern(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}_\\d{2}-\\d{2}-\\d{2}\\.log\\.gz$"));
    if (!pattern.match(fileName).hasMatch())
        return false;
    const QDateTime time = QDateTime::fromString(fileName.left(19), QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
    return time.isValid();
}

QStringList logArchivesIn(const QString& directory)
{
    const QDir dir(directory);
    QStringList archives;
    const QFileInfoList entries = dir.entryInfoList({QStringLiteral("*.log.gz")},
                                                    QDir::Files | QDir::Hidden | QDir::System,
                                                    QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& entry : entries) {
        if (entry.isSymLink() || !entry.isFile() || !isLogArchiveName(entry.fileName()))
            continue;
        archives.append(entry.absoluteFilePath());
    }
    return archives;
}

QString compressCurrentLogFile(const QString& directory, bool* ok)
{
    const QString output = QDir::toNativeSeparators(QStringLiteral("%1/%2").arg(directory, archiveFileName()));
    CFileCompressor compressor;
    const bool written = !directory.isEmpty() && compressor.compress(logFilePath(), output);
    if (ok)
        *ok = written;
    return output;
}

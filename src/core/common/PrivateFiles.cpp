/*
 * The umask covers files still to be created, chmod those that already exist. The list form feeds
 * each path to the single form, whose lstat sees a link itself, not its target; chmod would follow
 * it.
 */
#include "core/common/PrivateFiles.h"

#include "core/logging/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace Util {

// Applies to the whole process: a file requested with 0666 is created as 0600, a directory with
// 0777 as 0700.
void makeNewFilesPrivate()
{
    ::umask(077);
}

bool restrictToOwner(const QString& path)
{
    struct stat status = {};
    const QByteArray native = QFile::encodeName(path);
    if (path.isEmpty() || ::lstat(native.constData(), &status) != 0)
        return true;
    mode_t wanted = 0;
    if (S_ISDIR(status.st_mode))
        wanted = 0700;
    else if (S_ISREG(status.st_mode))
        wanted = 0600;
    else
        return true;
    const mode_t current = status.st_mode & 07777;
    if ((current & 077) == 0)
        return true;
    // The owner's bits are only added to, those of group and others dropped: a file with 0644
    // becomes 0600, one with 0755 becomes 0700.
    if (::chmod(native.constData(), (current & 0700) | (wanted & 0700)) != 0) {
        logWarning(QStringLiteral("Cannot restrict the access rights of '%1' to its owner: %2")
                       .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    }
    logInfo(QStringLiteral("Access rights of '%1' restricted to its owner (were %2)")
                .arg(path, QString::number(current, 8)));
    return true;
}

void restrictToOwner(const QStringList& directories, const QStringList& files)
{
    for (const QString& directory : directories) {
        if (!QFileInfo(directory).isDir() || QFileInfo(directory).isSymLink())
            continue;
        // The directory is closed first, then its direct entries; subdirectories are not entered,
        // and one failure does not stop the rest.
        restrictToOwner(directory);
        const QFileInfoList entries = QDir(directory).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
        for (const QFileInfo& entry : entries)
            restrictToOwner(entry.absoluteFilePath());
    }
    for (const QString& file : files)
        restrictToOwner(file);
}

} // namespace Util

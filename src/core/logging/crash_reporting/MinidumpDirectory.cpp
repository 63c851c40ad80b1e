/*
 * Tries the wanted directory first and falls back to a fresh temporary one. Exceptions from the
 * first attempt end here as a warning, so callers have just the returned path to check, and an
 * empty one means there is nowhere to write.
 */
#include "core/logging/crash_reporting/MinidumpDirectory.h"

#include "core/common/Exceptions.h"
#include "core/common/Locations.h"
#include "core/logging/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace PN::CrashReporting {

namespace {

constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

constexpr QFile::Permissions kGroupOrOther = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
    | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;

void makeOwnerOnly(const QString& path)
{
    // Acts only when a group or other bit is set: 0755 becomes 0700, while 0700 is left as it is.
    // Failing to tighten the rights counts as failing to create the directory, which leads to the
    // fallback.
    if ((QFile::permissions(path) & kGroupOrOther) && !QFile::setPermissions(path, kOwnerOnly))
        throw Exceptions::CCreateDirectoryException(path, QStringLiteral("Cannot restrict the access rights"));
}

} // namespace

QString preparePrivateDirectory(const QString& path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    try {
        if (!QFileInfo::exists(absolute)) {
            Util::createDirectory(QFileInfo(absolute).absolutePath());
            // Created private at once: no moment in which others may enter.
            QDir().mkdir(absolute, kOwnerOnly);
        }
        Util::createDirectory(absolute);
        // Needed for a directory that was already there, perhaps made with wider rights; one made
        // above is private from the start.
        makeOwnerOnly(absolute);
        return absolute;
    } catch (const Exceptions::CCreateDirectoryException& error) {
        logWarning(QStringLiteral("Cannot use the minidump directory: %1").arg(QString::fromUtf8(error.what())));
    }

    QTemporaryDir fallback(QDir(QDir::tempPath()).filePath(QStringLiteral("pendulo-minidumps-XXXXXX")));
    if (!fallback.isValid()) {
        logError(QStringLiteral("Cannot create a private minidump directory: %1").arg(fallback.errorString()));
        return QString();
    }
    // The directory has to outlive this local object, whose destructor would otherwise delete it
    // together with the minidumps.
    fallback.setAutoRemove(false);
    logWarning(QStringLiteral("Minidumps go to %1").arg(fallback.path()));
    return fallback.path();
}

} // namespace PN::CrashReporting

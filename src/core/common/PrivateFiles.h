#pragma once
// The program's files (settings, log, database, minidumps) hold what the user
// did and sometimes secrets: they are for the user alone, whatever the umask.
#include <QString>
#include <QStringList>

namespace Util {

// Files and directories that the process creates from here on are private
// (umask 077). Called first thing by main.
void makeNewFilesPrivate();

// Sets a directory to 0700 or a regular file to 0600 when others have any
// access to it; symbolic links and missing paths are left alone. False when
// the access could not be restricted (logged).
bool restrictToOwner(const QString& path);

// restrictToOwner for each directory and for every regular file directly in
// it, then for each single file.
void restrictToOwner(const QStringList& directories, const QStringList& files);

} // namespace Util

/*
 * Builds the two search directories as text, so they need not exist: "/opt/x/bin" gives
 * "/opt/x/lib:/opt/x/plugins".
 */
#include "core/common/SearchPaths.h"

#include <QDir>
#include <QtGlobal>

namespace Util {

QByteArray librarySearchPath(const QString& executableDirectory)
{
    const QDir directory(executableDirectory);
    const QString libraries = QDir::cleanPath(directory.absoluteFilePath(QStringLiteral("../lib")));
    const QString plugins = QDir::cleanPath(directory.absoluteFilePath(QStringLiteral("../plugins")));
    return (libraries + QLatin1Char(':') + plugins).toUtf8();
}

void prependToSearchPath(const char* variableName, const QByteArray& searchPath)
{
    const QByteArray previous = qgetenv(variableName);
    QByteArray value = searchPath;
    // No colon is added for an empty old value: the dynamic loader reads an empty entry as the
    // current directory.
    if (!previous.isEmpty())
        value += ':' + previous;
    qputenv(variableName, value);
}

} // namespace Util

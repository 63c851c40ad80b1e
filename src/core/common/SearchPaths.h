#pragma once
#include <QByteArray>
#include <QString>

namespace Util {

// "<dir>/../lib:<dir>/../plugins" with the ".." folded away.
QByteArray librarySearchPath(const QString& executableDirectory);
// Puts searchPath in front of the variable's value ("path" alone when the old
// value is empty); the process's own environment only.
void prependToSearchPath(const char* variableName, const QByteArray& searchPath);

} // namespace Util

#pragma once
#include <QString>

namespace Util {

// The path unchanged when it already ends with "Pendulo", else path/Pendulo.
QString appendApplicationName(const QString& path);
// Replaces "~", "<app_local_data_location>", "<app_config_location>", "<tmp>".
QString expandPathTemplate(const QString& pathTemplate);

QString defaultLogFilePath();
QString defaultSettingsFilePath();
QString defaultMinidumpDirectory();
QString defaultLocalStorageDirectory();

// What stands at path when something other than a regular file does (a
// symbolic link is followed): "a directory", "a FIFO (named pipe)", "a socket",
// "a device" or "something else"; empty when it is a regular file or absent.
// Opening a FIFO blocks until a writer comes; a directory is no settings file.
QString nonRegularFileKind(const QString& path);

// Makes sure the directory exists and is writable; throws
// PN::Exceptions::CCreateDirectoryException otherwise.
void createDirectory(const QString& path);

} // namespace Util

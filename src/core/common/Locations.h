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

// Makes sure the directory exists and is writable; throws
// PN::Exceptions::CCreateDirectoryException otherwise.
void createDirectory(const QString& path);

} // namespace Util

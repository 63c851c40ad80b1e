#pragma once
#include "core/logging/Log.h"

#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QString>
#include <QTemporaryDir>

namespace SettingsTest {

// The secret as the Secret Service holds it, read with the desktop's own tool;
// exists false when there is no such item.
struct SSecret
{
    bool exists = false;
    QString value;
};

inline SSecret lookupSecret(const QString& settingKey)
{
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"),
               {QStringLiteral("lookup"), QStringLiteral("application"), QStringLiteral("pendulo"),
                QStringLiteral("setting"), settingKey});
    if (!tool.waitForFinished(10000)) return {};
    if (tool.exitCode() != 0) return {};
    return {true, QString::fromUtf8(tool.readAllStandardOutput())};
}

inline void clearSecret(const QString& settingKey)
{
    QProcess::execute(QStringLiteral("secret-tool"),
                      {QStringLiteral("clear"), QStringLiteral("application"), QStringLiteral("pendulo"),
                       QStringLiteral("setting"), settingKey});
}

inline QByteArray readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What the INI file holds right now.
inline QVariant fileValue(const QString& path, const QString& key)
{
    QSettings settings(path, QSettings::IniFormat);
    return settings.value(key);
}

inline bool fileContains(const QString& path, const QString& key)
{
    QSettings settings(path, QSettings::IniFormat);
    return settings.contains(key);
}

} // namespace SettingsTest

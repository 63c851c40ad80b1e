#pragma once
// Small questions asked of the Linux system: session type, own directory,
// memory figures, default browser.
#include <QList>
#include <QString>
#include <QVariant>
#include <QtGlobal>

namespace PN::System {

// XDG_SESSION_TYPE is "wayland", in any case.
bool isWaylandSession();
// Directory of the running executable (from /proc/self/exe, else fallback).
QString executableDirectory(const char* fallback);
// As above, reading the link at linkPath instead of /proc/self/exe.
QString executableDirectory(const char* fallback, const char* linkPath);
// Runs command (split by Qt's rules, no shell), waiting at most 5 s. Returns
// whether it finished in time; output gets its standard output.
bool runCommand(const QString& command, QString& output);
bool runCommand(const QString& command, QString& output, int timeoutMs);
// Total and free memory in bytes (MemTotal and MemFree); zeros on failure.
void memoryInfo(quint64& total, quint64& free);
// Three text parts: $BROWSER, the x-www-browser alternative, xdg-settings.
QList<QVariant> defaultBrowserInfo();

}  // namespace PN::System

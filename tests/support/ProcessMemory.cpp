/*
 * Reads a process's status and maps files under /proc afresh on each call and picks out what is
 * wanted by matching text. The memory figures come from status; the library queries share one scan
 * of maps and differ only in their pattern. A file that cannot be opened reads as empty, giving -1
 * for memory and an empty list for libraries.
 */
#include "support/ProcessMemory.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>

namespace PN::Test {

namespace {

QByteArray readProcFile(qint64 pid, const char* name)
{
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1StringView(name)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// From "VmRSS:   1234 kB" the field is cut off, the rest trimmed and its first word read as 1234;
// -1 means no line starts with the field.
double kibibytes(const QByteArray& status, const QByteArray& field)
{
    for (const QByteArray& line : status.split('\n')) {
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').value(0).toDouble();
    }
    return -1;
}

} // namespace

SProcessMemory processMemory(qint64 pid)
{
    const QByteArray status = readProcFile(pid, "status");
    return {kibibytes(status, "VmRSS:"), kibibytes(status, "RssAnon:")};
}

namespace {

QStringList librariesMapped(qint64 pid, const QRegularExpression& pattern)
{
    // A library usually has several mappings, one line each: the set lets its path through once,
    // the list keeps the order of maps.
    QSet<QString> seen;
    QStringList found;
    for (const QByteArray& line : readProcFile(pid, "maps").split('\n')) {
        const int path = line.indexOf('/');
        if (path < 0)
            continue;
        const QString file = QString::fromUtf8(line.mid(path));
        if (pattern.match(file).hasMatch() && !seen.contains(file)) {
            seen.insert(file);
            found.append(file);
        }
    }
    return found;
}

} // namespace

QStringList graphicsLibrariesMapped(qint64 pid)
{
    static const QRegularExpression graphics(QStringLiteral(
        R"((/libGL\.so|/libGLX_mesa|/libEGL_mesa|/libglapi|/libgallium|_dri\.so|/dri/|/libLLVM|/libgst|/gstreamer-1\.0/|/plugins/multimedia/))"));
    return librariesMapped(pid, graphics);
}

QStringList tlsLibrariesMapped(qint64 pid)
{
    static const QRegularExpression tls(QStringLiteral(R"((/plugins/tls/|/libssl\.so|/libgnutls\.so))"));
    return librariesMapped(pid, tls);
}

QStringList platformThemesMapped(qint64 pid)
{
    static const QRegularExpression themes(QStringLiteral(R"(/platformthemes/)"));
    return librariesMapped(pid, themes);
}

} // namespace PN::Test

#pragma once
// Independent checks of gzip archives: a bitwise CRC-32 and the gzip tool.
#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>

namespace PN::Test {

inline quint32 bitwiseCrc32(const QByteArray& data)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : data) {
        crc ^= static_cast<quint8>(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// What gunzip makes of the file; a null array when gunzip rejects it.
inline QByteArray gunzip(const QString& path)
{
    QProcess process;
    process.start(QStringLiteral("gunzip"), {QStringLiteral("-c"), path});
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QByteArray();
    QByteArray out = process.readAllStandardOutput();
    if (out.isNull())
        out = QByteArray("");
    return out;
}

inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

} // namespace PN::Test

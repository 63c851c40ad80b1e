#pragma once
// A stub browser: an "xdg-open" first on PATH that appends each URL it is given
// to a file, so a test can read what the program opened.
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

namespace PN::Test {

class XdgOpenStub
{
public:
    XdgOpenStub()
    {
        const QString script = m_dir.filePath(QStringLiteral("xdg-open"));
        QFile file(script);
        if (file.open(QIODevice::WriteOnly)) {
            file.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"" + log().toUtf8() + "\"\n");
            file.close();
            file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        qputenv("PATH", (m_dir.path() + QLatin1Char(':') + qEnvironmentVariable("PATH")).toUtf8());
    }

    QString log() const { return m_dir.filePath(QStringLiteral("opened.txt")); }

    QStringList openedUrls() const
    {
        QFile file(log());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private:
    QTemporaryDir m_dir;
};

} // namespace PN::Test

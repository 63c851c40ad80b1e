#include "TestLog.h"

#include "core/logging/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace TestLog {

namespace {
QString s_path;
}

void start()
{
    s_path = QDir(QDir::tempPath()).filePath(QStringLiteral("database-test.log"));
    QFile::remove(s_path);
    setLogFile(s_path);
}

int count(const QString& text)
{
    // Entries logged on other threads are written by the main thread.
    QCoreApplication::sendPostedEvents();
    QFile file(s_path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return QString::fromUtf8(file.readAll()).count(text);
}

} // namespace TestLog

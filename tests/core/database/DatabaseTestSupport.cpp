/*
 * Opens and closes the fixture's worker, and runs the sqlite3 program so that tests can look at a
 * database file from a second process.
 */
#include "DatabaseTestSupport.h"

#include <QProcess>

void SDatabaseFixture::open(const QString& storageDirectory)
{
    worker = std::make_shared<CDatabaseWorker>(storageDirectory.isEmpty() ? directory.path() : storageDirectory,
                                               di::Deps<CAbstractErrorHandler>(errors));
}

void SDatabaseFixture::close()
{
    worker.reset();
}

QString runSqliteCli(const QString& file, const QString& sql, int* exitCode)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), file, sql});
    // A program killed here ends with a crash exit, so exitCode becomes -1 and not a number that
    // sqlite3 returned.
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished(5000);
    }
    if (exitCode)
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString::fromUtf8(process.readAll()).trimmed();
}

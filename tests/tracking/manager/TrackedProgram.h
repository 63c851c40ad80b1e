#pragma once
// The real program signed in with a remembered token against the fake API
// server, tracking the project "Apollo" from the tray menu; its activity rows
// read from its database file and its activities as the server keeps them.
#include "support/CProgramRunner.h"
#include "support/FakeApiBackend.h"
#include "support/FakeApiServer.h"
#include "support/FakeStatusNotifierWatcher.h"
#include "support/SignedInStart.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

#include <csignal>

namespace PN::Test {

struct SStoredTimes
{
    qint64 start = 0;
    qint64 end = 0;
    bool active = false;
    int projectId = 0;
};

// An activity as the server has it: its start and its latest end.
struct SServerTimes
{
    QDateTime start;
    QDateTime end;
    QString timeZone;
    QString utcOffset;
    int userId = 0;
};

// Lets the program track for this long, as a user works.
inline void work(int ms)
{
    QElapsedTimer worked;
    worked.start();
    QVERIFY(QTest::qWaitFor([&worked, ms] { return worked.elapsed() >= ms; }, ms + 1000));
}

class TrackedProgram
{
public:
    static inline const QString Email = QStringLiteral("traveller@example.org");
    static inline const QString Project = QStringLiteral("Apollo");

    // programPath empty: the pendulo binary of this build.
    explicit TrackedProgram(const QString& programPath = QString())
        : runner(programPath)
    {
        QVERIFY(server.start());
        userId = backend.addUser(Email, QStringLiteral("pw"));
        projectId = backend.addProject(Project, userId);
        runner.setEnvironment(QStringLiteral("PN_API_SERVER_URL"), server.url().toString());
        rememberSignIn(runner, backend.issueToken(userId), false);
        QVERIFY(watcher.start());
    }

    // Starts the program with these arguments and tracking from the tray menu.
    bool startTracking(const QStringList& arguments = {})
    {
        return runner.start(arguments) && runner.waitForLog("Logged in, about to show main window", 60000)
            && watcher.waitForItem(30000) && clickTrayEntry(watcher, Project)
            && runner.waitForLog(QStringLiteral("Tracking started (project id: %1)").arg(projectId).toUtf8(), 30000);
    }

    // The tracked project's entry stops it; false when tracking had already
    // stopped (the click would start it again) or no stop followed.
    bool stopTracking()
    {
        const QByteArray stopped = QStringLiteral("Tracking stopped (project id: %1)").arg(projectId).toUtf8();
        const qsizetype before = logText().count(stopped);
        if (before != 0) {
            qWarning("tracking stopped before the test stopped it");
            return false;
        }
        return clickTrayEntry(watcher, Project)
            && QTest::qWaitFor([&] { return logText().count(stopped) > before; }, 30000);
    }

    QByteArray logText() const
    {
        QFile file(runner.logFilePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    SProgramResult quit()
    {
        runner.sendSignal(SIGTERM);
        return runner.finish(30000);
    }

    // The rows of the user's activity table (by default the tracking user's).
    QList<SStoredTimes> storedActivities(const QString& email = Email) const
    {
        QList<SStoredTimes> rows;
        const QString name = QStringLiteral("tracked_program_%1").arg(quintptr(this));
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(runner.dataDir() + QStringLiteral("/Pendulo/Pendulo.db"));
            if (db.open()) {
                QSqlQuery query(db);
                query.exec(QStringLiteral("SELECT startTime, endTime, active, projectId FROM \"%1_activity\" "
                                          "ORDER BY startTime")
                               .arg(email));
                while (query.next())
                    rows.append({query.value(0).toLongLong(), query.value(1).toLongLong(), query.value(2).toBool(),
                                 query.value(3).toInt()});
            }
        }
        QSqlDatabase::removeDatabase(name);
        return rows;
    }

    // The activity rows whose latest state the server has not confirmed; -1
    // when the database could not be read. Read once the program is gone: it
    // holds the file locked while it runs.
    int unsyncedRows() const
    {
        int count = -1;
        const QString name = QStringLiteral("tracked_program_unsynced_%1").arg(quintptr(this));
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(runner.dataDir() + QStringLiteral("/Pendulo/Pendulo.db"));
            if (db.open()) {
                QSqlQuery query(db);
                if (query.exec(QStringLiteral("SELECT COUNT(*) FROM \"%1_activity\" "
                                              "WHERE IFNULL(lastSynced, 0) < lastChanged")
                                   .arg(Email))
                    && query.next())
                    count = query.value(0).toInt();
            }
        }
        QSqlDatabase::removeDatabase(name);
        return count;
    }

    // Every activity of the server once it has an end, in the order created.
    QList<SServerTimes> serverActivities() const
    {
        QList<SServerTimes> all;
        for (const SFakeActivity& activity : backend.activities()) {
            const auto value = [&activity](const char* key) {
                const QString updated = FakeApiBackend::field(activity.lastUpdate, QLatin1String(key));
                return updated.isEmpty() ? FakeApiBackend::field(activity.fields, QLatin1String(key)) : updated;
            };
            all.append({QDateTime::fromString(FakeApiBackend::field(activity.fields, QStringLiteral("start_time")),
                                              Qt::ISODate),
                        QDateTime::fromString(value("end_time"), Qt::ISODate),
                        FakeApiBackend::field(activity.fields, QStringLiteral("time_zone")),
                        FakeApiBackend::field(activity.fields, QStringLiteral("utc_offset")), activity.userId});
        }
        return all;
    }

    // True once the server holds count activities, each with an end.
    bool serverHasEnded(int count) const
    {
        const QList<SServerTimes> all = serverActivities();
        if (all.size() != count)
            return false;
        for (const SServerTimes& a : all)
            if (!a.end.isValid())
                return false;
        return true;
    }

    FakeApiServer server;
    FakeApiBackend backend{&server};
    FakeStatusNotifierWatcher watcher;
    CProgramRunner runner;
    int userId = 0;
    int projectId = 0;
};

} // namespace PN::Test

// The real program tracking on an X server of the test's own, which is then
// killed under it (SIGKILL, or SIGTERM as at the end of a desktop session), or
// which closes one of the program's connections: the program ends, and the
// running activity is stored ended at the moment of the loss, not at its last
// update, by the handler of the path the loss took. The next start, on a new X
// server, syncs it once with that end.
#include "support/CPrivateXServer.h"
#include "support/CProgramRunner.h"
#include "support/FakeApiBackend.h"
#include "support/FakeApiServer.h"
#include "support/SignedInStart.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include <csignal>
#include <memory>
#include <sys/types.h>

using namespace PN::Test;

namespace {

const QString ProjectName = QStringLiteral("Apollo");
const QString TrackRoute = QStringLiteral("/activities/:activity_id/track");
// The occasions the program's two last-moment writers name in their log line.
const QByteArray XlibHandlerStored = QByteArrayLiteral("(the X display's connection broke): stored");
const QByteArray ExitHandlerStored = QByteArrayLiteral("(the process exits): stored");

enum class ELoss { ServerKilled, ServerQuits, QtConnectionClosed, GtkConnectionClosed };

// Started for at most 256 clients, the X server gives the resources of one
// client ids that differ only in these bits.
const QStringList MaxClients{QStringLiteral("-maxclients"), QStringLiteral("256")};
constexpr quint32 ClientResourceBits = 0x1fffff;

// A window of the process's connection that shows its windows (Qt's), or one
// naming the process on another connection (GDK's leader window).
QString connectionWindow(const CPrivateXServer& server, qint64 pid, bool gtk)
{
    const auto windows = [&](bool onlyVisible) {
        QStringList arguments{QStringLiteral("search"), QStringLiteral("--pid"), QString::number(pid)};
        if (onlyVisible)
            arguments.insert(1, QStringLiteral("--onlyvisible"));
        QString found;
        return server.xdotool(arguments, &found) ? found.split(QLatin1Char('\n'), Qt::SkipEmptyParts) : QStringList();
    };
    const QStringList shown = windows(true);
    if (shown.isEmpty() || !gtk)
        return shown.value(0);
    const auto client = [](const QString& id) { return id.toUInt() & ~ClientResourceBits; };
    for (const QString& id : windows(false))
        if (client(id) != client(shown.first()))
            return id;
    return {};
}

struct SStoredActivity
{
    int rows = 0;
    qint64 id = 0;
    qint64 end = 0;
    int active = -1;
    qint64 lastChanged = 0;
    qint64 lastSynced = 0;
    int apiId = 0;
    QString error;
};

// The project's rows in the user's activity table, read once the program ended.
SStoredActivity storedActivity(const CProgramRunner& runner, const QString& email, int projectId)
{
    SStoredActivity stored;
    const QString connection = QStringLiteral("display-loss-%1").arg(email);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(runner.dataDir() + QStringLiteral("/Pendulo/Pendulo.db"));
        if (!db.open()) {
            stored.error = db.lastError().text();
        } else {
            QSqlQuery query(db);
            query.prepare(QStringLiteral("SELECT endTime, active, lastChanged, IFNULL(lastSynced, 0), apiId, id "
                                         "FROM \"%1\" WHERE projectId = ?")
                              .arg(email + QStringLiteral("_activity")));
            query.addBindValue(projectId);
            if (!query.exec())
                stored.error = query.lastError().text();
            while (query.next()) {
                ++stored.rows;
                stored.end = query.value(0).toLongLong();
                stored.active = query.value(1).toInt();
                stored.lastChanged = query.value(2).toLongLong();
                stored.lastSynced = query.value(3).toLongLong();
                stored.apiId = query.value(4).toInt();
                stored.id = query.value(5).toLongLong();
            }
        }
    }
    QSqlDatabase::removeDatabase(connection);
    return stored;
}

QString timeText(qint64 msecs)
{
    return QDateTime::fromMSecsSinceEpoch(msecs).toString(Qt::ISODateWithMs);
}

} // namespace

class TestProgramDisplayLoss : public QObject
{
    Q_OBJECT

    FakeApiServer m_server;
    std::unique_ptr<FakeApiBackend> m_backend;
    int m_run = 0;

    void prepare(CProgramRunner& runner, const QString& display)
    {
        runner.setEnvironment(QStringLiteral("PN_API_SERVER_URL"), m_server.url().toString());
        runner.setEnvironment(QStringLiteral("PN_DISABLE_BREAKPAD"), QStringLiteral("1"));
        runner.setEnvironment(QStringLiteral("PN_DISABLE_SENDING_SETTINGS"), QStringLiteral("1"));
        runner.setEnvironment(QStringLiteral("DISPLAY"), display);
    }

    // The server's id of the project's one activity; 0 while there is none.
    int serverActivity(int projectId) const
    {
        int found = 0;
        for (const SFakeActivity& activity : m_backend->activities())
            if (activity.projectId == projectId)
                found = found == 0 ? activity.id : -1;
        return found;
    }

    QList<SRecordedRequest> updatesOf(int apiId) const
    {
        QList<SRecordedRequest> updates;
        for (const SRecordedRequest& request : m_server.requests("PUT", TrackRoute))
            if (request.param(QStringLiteral("activity_id")).toInt() == apiId)
                updates.append(request);
        return updates;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_server.start());
        m_backend = std::make_unique<FakeApiBackend>(&m_server);
    }

    void runningActivityEndsWhenTheDisplayGoes_data()
    {
        QTest::addColumn<int>("lossKind");
        // Empty: either handler.
        QTest::addColumn<QByteArray>("storedBy");
        // The whole server goes: every connection of the process breaks at
        // once, and whichever path meets it first stores: mostly the Xlib
        // handler after a SIGKILL and the exit handler after a SIGTERM, but
        // not always (on a busy machine a SIGTERM's went through Xlib's).
        QTest::newRow("SIGKILL") << int(ELoss::ServerKilled) << QByteArray();
        QTest::newRow("SIGTERM") << int(ELoss::ServerQuits) << QByteArray();
        // The server closes one connection (as xkill does), so that one path
        // alone acts. Qt's: its display plugin calls exit(1), which runs the
        // exit handler. GTK's: its next Xlib call meets the closed connection,
        // the Xlib handler stores, and GDK's handler after it calls _exit(),
        // which runs no exit handler.
        QTest::newRow("Qt's connection closed") << int(ELoss::QtConnectionClosed) << ExitHandlerStored;
        QTest::newRow("GTK's connection closed") << int(ELoss::GtkConnectionClosed) << XlibHandlerStored;
    }

    void runningActivityEndsWhenTheDisplayGoes()
    {
        QFETCH(int, lossKind);
        QFETCH(QByteArray, storedBy);
        const auto loss = ELoss(lossKind);
        const QString email = QStringLiteral("lou%1@example.org").arg(++m_run);
        const int userId = m_backend->addUser(email, QStringLiteral("pw-1"));
        const int projectId = m_backend->addProject(ProjectName, userId);

        CProgramRunner runner;
        rememberSignIn(runner, m_backend->issueToken(userId), false);
        auto display = std::make_unique<CPrivateXServer>();
        QVERIFY(display->start(MaxClients));
        prepare(runner, display->display());
        FakeStatusNotifierWatcher watcher;
        QVERIFY(watcher.start());
        QVERIFY(startTracking(runner, watcher, ProjectName, projectId));

        // The server has the activity, and seconds pass in which its end is
        // not updated (the first update is a minute away).
        QElapsedTimer tracked;
        tracked.start();
        int apiId = 0;
        QVERIFY(QTest::qWaitFor([&] {
            apiId = serverActivity(projectId);
            return apiId > 0 && tracked.elapsed() >= 6000;
        }, 30000));

        const bool serverGoes = loss == ELoss::ServerKilled || loss == ELoss::ServerQuits;
        QString closedWindow;
        if (!serverGoes) {
            closedWindow = connectionWindow(*display, runner.processId(), loss == ELoss::GtkConnectionClosed);
            QVERIFY2(!closedWindow.isEmpty(), "no window of that connection of the program");
        }
        const qint64 lostAt = QDateTime::currentMSecsSinceEpoch();
        if (serverGoes)
            QVERIFY(display->signal(loss == ELoss::ServerKilled ? SIGKILL : SIGTERM));
        else
            QVERIFY(display->xdotool({QStringLiteral("windowkill"), closedWindow}));
        const SProgramResult lost = runner.finish(30000);
        if (serverGoes)
            QVERIFY(display->waitForEnd());
        QVERIFY2(lost.finished, "the program outlived its display");
        QVERIFY(!lost.crashed);
        QCOMPARE(lost.exitCode, 1);

        const SStoredActivity stored = storedActivity(runner, email, projectId);
        QVERIFY2(stored.error.isEmpty(), qPrintable(stored.error));
        QCOMPARE(stored.rows, 1);
        qInfo("display lost at %s; stored end %s (%+lld ms)", qPrintable(timeText(lostAt)),
              qPrintable(timeText(stored.end)), stored.end - lostAt);
        // The end was stored once, by one handler: where the row's path is
        // known, by its handler and not by the other.
        QByteArrayList storedLines;
        for (const QByteArray& line : lost.logText.split('\n')) {
            if (line.contains("X11") || line.contains("X display") || line.contains("Running activity"))
                qInfo("%s", line.constData());
            if (line.contains("Running activity ") && line.endsWith(": stored"))
                storedLines.append(line);
        }
        const QByteArray storedLine = storedLines.value(0);
        QVERIFY2(storedLines.size() == 1, qPrintable(QString::fromUtf8(storedLines.join('\n'))));
        QVERIFY2(storedLine.contains(QByteArray("Running activity ") + QByteArray::number(stored.id) + " ended at "),
                 storedLine.constData());
        if (storedBy.isEmpty())
            QVERIFY2(storedLine.endsWith(XlibHandlerStored) || storedLine.endsWith(ExitHandlerStored),
                     storedLine.constData());
        else
            QVERIFY2(storedLine.endsWith(storedBy), storedLine.constData());
        QVERIFY2(qAbs(stored.end - lostAt) <= 2000,
                 qPrintable(QStringLiteral("stored end %1 ms from the loss\n--- log:\n%2")
                                .arg(stored.end - lostAt)
                                .arg(QString::fromUtf8(lost.logText.right(3000)))));
        QCOMPARE(stored.active, 0);
        QVERIFY(stored.lastChanged > stored.lastSynced);
        QCOMPARE(stored.apiId, apiId);

        // The next start on a new display sends that end once.
        m_server.clearRequests();
        display = std::make_unique<CPrivateXServer>();
        QVERIFY(display->start(MaxClients));
        prepare(runner, display->display());
        QVERIFY(runner.start({}));
        QVERIFY(runner.waitForLog("Logged in, about to show main window", 60000));
        QVERIFY(QTest::qWaitFor([&] { return !updatesOf(apiId).isEmpty(); }, 30000));
        runner.sendSignal(SIGTERM);
        const SProgramResult restarted = runner.finish(30000);
        QVERIFY(restarted.finished);
        QCOMPARE(restarted.exitCode, 0);

        const QList<SRecordedRequest> updates = updatesOf(apiId);
        QCOMPARE(updates.size(), 1);
        const QDateTime sentEnd =
            QDateTime::fromString(updates.first().formValue(QStringLiteral("end_time")), Qt::ISODate);
        QVERIFY(sentEnd.isValid());
        QCOMPARE(sentEnd.toSecsSinceEpoch(), stored.end / 1000);
        QCOMPARE(serverActivity(projectId), apiId);
    }
};

QTEST_GUILESS_MAIN(TestProgramDisplayLoss)
#include "test_program_display_loss.moc"

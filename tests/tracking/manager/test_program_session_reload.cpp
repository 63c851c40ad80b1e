// The real program signs in offline and tracks; the server comes back and
// the session is confirmed, or refused and signed in again, so the user's
// rows are read again while tracking goes on. Then only the program's wall
// clock moves (libfaketime; the monotonic clocks stay real, as when a time
// server corrects the clock once the network is back): the jump is seen and
// split as in any session, and what is stored and sent adds up to the time
// tracked.
#include "TrackedProgram.h"
#include "core/settings/CSecretServiceStore.h"
#include "core/user/PasswordHash.h"
#include "support/FakeWallClock.h"
#include "support/LoginDialogMeasure.h"

#include <QElapsedTimer>
#include <QSqlError>

using namespace PN::Test;

namespace {

// TrackedProgram's user signs in with it.
const QString Password = QStringLiteral("pw");
const QString TrackRoute = QStringLiteral("/activities/:activity_id/track");
const QSize OfflineLoginSize(336, 430);

enum class EReload { SessionConfirmed, ReloginAfterRefusal };

// The secret store's entry of the user's session token.
QString tokenEntry()
{
    return QStringLiteral("user-access-token:") + TrackedProgram::Email;
}

// One online start leaves what an offline sign-in needs: the user's record,
// the session's token in the secret store and the project list cached. The
// password check that a password sign-in keeps is written into the record
// afterwards.
void prepareOfflineSignIn(TrackedProgram& program)
{
    // The keyring outlives each row: the entry must be this start's own.
    QVERIFY(CSecretServiceStore().remove(tokenEntry()) == CAbstractSecretStore::Outcome::Done);
    const QString token = CSecretServiceStore().lookup(QStringLiteral("remembered-access-token")).value;
    QVERIFY(!token.isEmpty());
    QVERIFY(program.runner.start({}));
    QVERIFY(program.runner.waitForLog("Logged in, about to show main window", 60000));
    QVERIFY(program.runner.waitForLog("Project list received from the server", 30000));
    QTRY_COMPARE_WITH_TIMEOUT(CSecretServiceStore().lookup(tokenEntry()).value, token, 30000);
    const SProgramResult result = program.quit();
    QVERIFY(result.finished);
    if (result.exitCode != 0)
        qInfo("the preparing start's error output:\n%s", result.standardError.right(6000).constData());
    QCOMPARE(result.exitCode, 0);

    const QString name = QStringLiteral("session_reload_%1").arg(quintptr(&program));
    int updated = -1;
    QString error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(program.runner.dataDir() + QStringLiteral("/Pendulo/Pendulo.db"));
        if (db.open()) {
            QSqlQuery query(db);
            query.prepare(QStringLiteral("UPDATE \"%1_user_data\" SET password_hash = ? WHERE email = ?")
                              .arg(TrackedProgram::Email));
            query.addBindValue(PN::User::hashPassword(Password));
            query.addBindValue(TrackedProgram::Email);
            if (query.exec())
                updated = query.numRowsAffected();
            error = query.lastError().text();
        } else {
            error = db.lastError().text();
        }
    }
    QSqlDatabase::removeDatabase(name);
    QVERIFY2(updated == 1, qPrintable(error));
}

qint64 durationMs(const SStoredTimes& row)
{
    return row.end - row.start;
}

qint64 durationMs(const SServerTimes& activity)
{
    return activity.start.msecsTo(activity.end);
}

// Each duration and their sum, for the report.
template<typename T>
QString figures(const QList<T>& activities, qint64* sum)
{
    QStringList parts;
    *sum = 0;
    for (const T& activity : activities) {
        parts.append(QString::number(durationMs(activity)));
        *sum += durationMs(activity);
    }
    return QStringLiteral("%1 ms (%2)").arg(*sum).arg(parts.join(QStringLiteral(" + ")));
}

} // namespace

class TestProgramSessionReload : public QObject
{
    Q_OBJECT

private:
    QPoint m_reloginPassword;

private slots:
    void initTestCase()
    {
        QVERIFY2(FakeWallClock::isInstalled(), "libfaketime is not installed (scripts/install-deps)");
        measureReloginPassword(&m_reloginPassword);
    }

    void clockMovesAfterTheReload_data()
    {
        QTest::addColumn<EReload>("reload");
        QTest::addColumn<QByteArray>("offset");
        QTest::newRow("session confirmed, set back 3 h") << EReload::SessionConfirmed << QByteArray("-3h");
        QTest::newRow("session confirmed, put right +3 h") << EReload::SessionConfirmed << QByteArray("+3h");
        QTest::newRow("signed in again after a 401, set back 3 h") << EReload::ReloginAfterRefusal << QByteArray("-3h");
    }

    void clockMovesAfterTheReload()
    {
        QFETCH(EReload, reload);
        QFETCH(QByteArray, offset);
        TrackedProgram program;
        // The preparing start quits in order: without libfaketime, whose
        // timed waits end a sanitized build's bounded quit waits early.
        prepareOfflineSignIn(program);
        if (QTest::currentTestFailed())
            return;
        FakeWallClock clock(program.runner);

        // Every request fails at once: the start is an offline one.
        program.server.setReply("*", QStringLiteral("/*"), SScriptedReply::dropConnection());
        QVERIFY(program.runner.start({}));
        QVERIFY(program.runner.waitForLog("Application is offline", 60000));
        ProgramWindows windows(program.runner.processId());
        const SProgramWindow offlineLogin = windows.waitAndFocus(OfflineLoginSize);
        QVERIFY2(offlineLogin.isValid(), "the offline login dialog is not shown");
        // Its password edit has the keyboard focus.
        QVERIFY(ProgramWindows::typeAndReturn(offlineLogin, Password));
        QVERIFY(program.runner.waitForLog("Logged in, about to show main window", 60000));

        QElapsedTimer tracked;
        tracked.start();
        QVERIFY(program.watcher.waitForItem(30000));
        QVERIFY(clickTrayEntry(program.watcher, TrackedProgram::Project));
        QVERIFY(program.runner.waitForLog(
            QStringLiteral("Tracking started (project id: %1)").arg(program.projectId).toUtf8(), 30000));
        const qint64 startedAfter = tracked.restart();

        if (reload == EReload::ReloginAfterRefusal)
            program.backend.revokeTokens(program.userId);
        program.server.clearReplies("*", QStringLiteral("/*"));
        // The next ping finds the server (they are 30 s apart).
        QVERIFY(program.runner.waitForLog("Application is online", 60000));
        if (reload == EReload::ReloginAfterRefusal) {
            QVERIFY(program.runner.waitForLog("Failed to log in (not authorized)", 30000));
            const SProgramWindow login = windows.waitAndFocus(LoginDialogSize);
            QVERIFY2(login.isValid(), "the re-login page is not shown");
            ProgramWindows::click(login, m_reloginPassword);
            QVERIFY(ProgramWindows::typeAndReturn(login, Password));
            QVERIFY2(program.server.waitForRequests("POST", QStringLiteral("/sessions"), 1, 30000),
                     "the password reached the re-login window, and no sign-in was sent");
        }
        // The same user's session, confirmed or opened again: the rows are
        // read again, and the running activity reaches the server.
        QVERIFY(program.runner.waitForLog("Logged in successfully", 30000));
        QVERIFY(program.runner.waitForLog("from database for user " + TrackedProgram::Email.toUtf8(), 30000));
        QTRY_COMPARE_WITH_TIMEOUT(program.backend.activities().size(), 1, 30000);

        QVERIFY(clock.move(offset));
        const bool jumpSeen = program.runner.waitForLog("The wall clock moved by", 15000);
        work(5000);
        const qsizetype updatesBeforeStop = program.server.requests("PUT", TrackRoute).size();
        QVERIFY(program.stopTracking());
        const qint64 total = tracked.elapsed();
        // The end of the activity that ran at the stop reached the server.
        QTRY_VERIFY_WITH_TIMEOUT(program.server.requests("PUT", TrackRoute).size() > updatesBeforeStop
                                     && program.serverHasEnded(jumpSeen ? 2 : 1),
                                 30000);
        // No quit: libfaketime shifts the quit's timed waits (see
        // test_program_clock_jump).
        program.runner.sendSignal(SIGKILL);
        const SProgramResult result = program.runner.finish(30000);
        QVERIFY(result.crashed);

        const QList<SStoredTimes> stored = program.storedActivities();
        const QList<SServerTimes> sent = program.serverActivities();
        qint64 storedMs = 0;
        qint64 sentMs = 0;
        qInfo("real %lld ms tracked; stored %s; sent %s", total, qPrintable(figures(stored, &storedMs)),
              qPrintable(figures(sent, &sentMs)));
        if (!jumpSeen) {
            // The session's way from the offline sign-in to the stop.
            for (const QByteArray& line : result.logText.split('\n'))
                if (line.contains("Tracking ") || line.contains("Logged in") || line.contains("Logging in")
                    || line.contains("not authorized") || line.contains("from database for user")
                    || line.contains("Application is"))
                    qInfo("%s", line.constData());
        }
        QVERIFY(jumpSeen);
        QCOMPARE(result.logText.count("The wall clock moved by"), 1);
        QCOMPARE(stored.size(), 2);
        QCOMPARE(sent.size(), 2);
        for (const SStoredTimes& row : stored) {
            QVERIFY(!row.active);
            QVERIFY2(durationMs(row) >= 0 && durationMs(row) <= total + 2000, qPrintable(QString::number(durationMs(row))));
        }
        for (const SServerTimes& activity : sent)
            QVERIFY2(durationMs(activity) >= 0 && durationMs(activity) <= total + 2000,
                     qPrintable(activity.start.toString(Qt::ISODate)));
        QVERIFY2(qAbs(storedMs - total) <= 2000 + startedAfter, qPrintable(QString::number(storedMs)));
        // The server has seconds: within one of each.
        QVERIFY2(qAbs(sentMs - storedMs) <= 2000, qPrintable(QString::number(sentMs)));
    }
};

QTEST_MAIN(TestProgramSessionReload)
#include "test_program_session_reload.moc"

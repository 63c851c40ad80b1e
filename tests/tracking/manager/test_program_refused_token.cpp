// The real program tracks, its activity confirmed by the server up to a
// periodic update; then the server refuses the session's token and the
// re-login page shows while tracking goes on. The password typed there signs
// the same user in again, and the running activity goes on to its stop with
// every second sent; a quit from that page stores the activity's end, which
// the next start sends once signed in.
#include "SignedOutTracking.h"

using namespace PN::Test;

namespace {

const QString TrackRoute = QStringLiteral("/activities/:activity_id/track");

enum class EQuit { Signal, TrayMenu };

// Whether a track update reached the server after the request at index.
bool updatedAfter(const TrackedProgram& program, int index)
{
    for (const SRecordedRequest& request : program.server.requests("PUT", TrackRoute))
        if (request.index > index)
            return true;
    return false;
}

} // namespace

class TestProgramRefusedToken : public QObject
{
    Q_OBJECT

private:
    QPoint m_reloginPassword;

private slots:
    void initTestCase() { measureReloginPassword(&m_reloginPassword); }

    // The sign-in on the re-login page reads the user's rows again and clears
    // those with all their time on the server: the running one among them
    // must stay, and tracking go on.
    void reloginKeepsTheRunningActivity()
    {
        SSignedOutTracking signedOut;
        trackUntilSignedOut(signedOut);
        if (QTest::currentTestFailed())
            return;
        TrackedProgram& program = signedOut.program;
        const SProgramWindow& login = signedOut.login;

        const qsizetype signIns = program.server.requests("POST", QStringLiteral("/sessions")).size();
        ProgramWindows::click(login, m_reloginPassword);
        QVERIFY(ProgramWindows::typeAndReturn(login, TrackedPassword));
        QVERIFY2(program.server.waitForRequests("POST", QStringLiteral("/sessions"), int(signIns) + 1, 30000),
                 "the password reached the re-login window, and no sign-in was sent");
        const int signIn = program.server.requests("POST", QStringLiteral("/sessions")).last().index;
        // The next proof moment comes within the interval, if not the sync
        // after the sign-in first.
        QTRY_VERIFY_WITH_TIMEOUT(updatedAfter(program, signIn) || program.logText().contains("Tracking is aborted"),
                                 60000);
        qInfo("After the re-login: the server holds %s of %lld ms tracked", qPrintable(serverFigure(program)),
              signedOut.tracked.elapsed());
        QVERIFY2(!program.logText().contains("Tracking is aborted"), "the re-login aborted tracking");

        const qsizetype updatesBeforeStop = program.server.requests("PUT", TrackRoute).size();
        QVERIFY(program.stopTracking());
        const qint64 total = signedOut.tracked.elapsed();
        QTRY_VERIFY_WITH_TIMEOUT(program.server.requests("PUT", TrackRoute).size() > updatesBeforeStop
                                     && program.serverHasEnded(1),
                                 30000);
        const SProgramResult result = program.quit();
        QVERIFY(result.finished);
        QCOMPARE(result.exitCode, 0);

        const QList<SStoredTimes> stored = program.storedActivities();
        const QList<SServerTimes> sent = program.serverActivities();
        qInfo("After the stop: %lld ms tracked; the server holds %s", total, qPrintable(serverFigure(program)));
        QVERIFY(!result.logText.contains("Tracking is aborted"));
        QCOMPARE(stored.size(), 1);
        QCOMPARE(sent.size(), 1);
        QVERIFY(!stored.first().active);
        QVERIFY2(qAbs(durationMs(stored.first()) - total) <= 2000 + signedOut.startedAfter,
                 qPrintable(QString::number(durationMs(stored.first()))));
        // The server keeps whole seconds.
        QVERIFY2(qAbs(durationMs(sent.first()) - durationMs(stored.first())) < 1000,
                 qPrintable(QString::number(durationMs(sent.first()))));
    }

    void quitWhileSignedOut_data()
    {
        QTest::addColumn<EQuit>("quit");
        QTest::newRow("SIGTERM") << EQuit::Signal;
        QTest::newRow("tray's Quit, answered Yes") << EQuit::TrayMenu;
    }

    // A quit while the re-login page shows ends the running activity at that
    // moment, although nobody is signed in; the next start sends that end.
    void quitWhileSignedOut()
    {
        QFETCH(EQuit, quit);
        SSignedOutTracking signedOut;
        trackUntilSignedOut(signedOut);
        if (QTest::currentTestFailed())
            return;
        TrackedProgram& program = signedOut.program;

        qint64 total = 0;
        if (quit == EQuit::Signal) {
            total = signedOut.tracked.elapsed();
            program.runner.sendSignal(SIGTERM);
        } else {
            const ProgramWindows windows(program.runner.processId());
            const QStringList known = windows.visibleIds();
            QVERIFY(clickTrayEntry(program.watcher, QStringLiteral("Quit Pendulo")));
            // "Pendulo is still tracking your time": Yes.
            const SProgramWindow box = windows.waitForNewAndFocus(known);
            QVERIFY2(box.isValid(), "no question came before the quit");
            QVERIFY(ProgramWindows::waitForXFocus(box));
            total = signedOut.tracked.elapsed();
            ProgramWindows::keys({QStringLiteral("y")});
        }
        const SProgramResult result = program.runner.finish(30000);
        QVERIFY(result.finished);
        QCOMPARE(result.exitCode, 0);
        QVERIFY(result.logText.contains(
            QStringLiteral("Tracking stopped (project id: %1)").arg(program.projectId).toUtf8()));
        const QList<SStoredTimes> stored = program.storedActivities();
        QCOMPARE(stored.size(), 1);
        const QString leftByQuit =
            QStringLiteral("%1 ms, active=%2").arg(durationMs(stored.first())).arg(int(stored.first().active));

        // The same HOME again, signed in with a new session.
        rememberSignIn(program.runner, program.backend.issueToken(program.userId), false);
        QVERIFY(program.runner.start({}));
        // The start first moves the last start's log aside.
        QVERIFY(QTest::qWaitFor([&] { return QFile::exists(program.runner.logFilePath() + QStringLiteral(".old")); },
                                30000));
        QVERIFY(program.runner.waitForLog("Logged in, about to show main window", 60000));
        // What the database holds reaches the server.
        QTRY_VERIFY_WITH_TIMEOUT(program.serverActivities().size() == 1
                                     && qAbs(program.serverActivities().first().end.toMSecsSinceEpoch()
                                             - stored.first().end)
                                         < 1000,
                                 60000);
        const SProgramResult restarted = program.quit();
        QVERIFY(restarted.finished);
        QCOMPARE(restarted.exitCode, 0);

        qInfo("Quit after %lld ms tracked, at least %d ms of them on the re-login page: the row holds %s; after "
              "the next sign-in the server holds %s",
              total, SignedOutMs, qPrintable(leftByQuit), qPrintable(serverFigure(program)));
        QVERIFY(!stored.first().active);
        QVERIFY2(qAbs(durationMs(stored.first()) - total) <= 2000 + signedOut.startedAfter, qPrintable(leftByQuit));
        const QList<SServerTimes> sent = program.serverActivities();
        QCOMPARE(sent.size(), 1);
        QVERIFY2(qAbs(durationMs(sent.first()) - durationMs(stored.first())) < 1000,
                 qPrintable(serverFigure(program)));
    }
};

QTEST_MAIN(TestProgramRefusedToken)
#include "test_program_refused_token.moc"

// A hang-up quits in order as SIGTERM does. Closing the terminal that started
// the program sends SIGHUP; a desktop session scope that ends sends SIGTERM
// and SIGHUP right after it. Either way the running activity is stored and
// sent with its end and the program exits with 0: a further signal during the
// quit neither cuts it short nor ends the process by its default action.
#include "tracking/manager/TrackedProgram.h"

#include <QElapsedTimer>

using namespace PN::Test;

namespace {

const QString TrackRoute = QStringLiteral("/activities/:activity_id/track");

// With the tracking interval of 600 s the stored end stays at the start until
// something stores it: tracked this long, an end left behind is told apart
// from one stored at the signal.
constexpr qint64 kTrackedMs = 4000;

QByteArray signalReceived(int signalNumber)
{
    return QStringLiteral("Signal %1 received").arg(signalNumber).toUtf8();
}

} // namespace

class TestProgramHangUp : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The program inherits the disposition and keeps hang-ups that were
        // ignored at its start (nohup): these runs start it as a terminal would.
        QVERIFY(::signal(SIGHUP, SIG_DFL) != SIG_ERR);
    }

    void signalStoresTheRunningActivity_data()
    {
        QTest::addColumn<QList<int>>("atOnce");   // sent back to back
        QTest::addColumn<int>("duringWait");       // sent while the quit waits for the final requests; 0: none
        QTest::newRow("SIGHUP") << QList<int>{SIGHUP} << 0;
        QTest::newRow("SIGTERM and SIGHUP at once") << QList<int>{SIGTERM, SIGHUP} << 0;
        QTest::newRow("SIGTERM, then SIGHUP while the final requests wait") << QList<int>{SIGTERM} << int(SIGHUP);
    }

    void signalStoresTheRunningActivity()
    {
        QFETCH(QList<int>, atOnce);
        QFETCH(int, duringWait);
        TrackedProgram program;
        // The final update is answered late, so that the quit is still
        // waiting for it when the second signal comes.
        if (duringWait != 0)
            program.server.setReply("PUT", TrackRoute, SScriptedReply::handle(1500));
        QVERIFY(program.startTracking());
        QElapsedTimer tracked;
        tracked.start();
        QVERIFY(QTest::qWaitFor([&tracked] { return tracked.elapsed() >= kTrackedMs; }, kTrackedMs + 1000));

        const qint64 signalled = QDateTime::currentMSecsSinceEpoch();
        for (const int signalNumber : atOnce)
            program.runner.sendSignal(signalNumber);
        if (duringWait != 0) {
            QVERIFY(program.runner.waitForLog("Waiting on final requests to finish..."));
            program.runner.sendSignal(duringWait);
        }
        const SProgramResult result = program.runner.finish(30000);
        const QList<SStoredTimes> stored = program.storedActivities();
        const QList<SServerTimes> sent = program.serverActivities();
        qInfo("exit: %s; stored: %lld row(s)",
              qPrintable(result.crashed ? QStringLiteral("by signal %1").arg(program.runner.process()->exitCode())
                                        : QString::number(result.exitCode)),
              qint64(stored.size()));
        for (const SStoredTimes& row : stored)
            qInfo("stored end %+lld ms from the signal, active=%d", row.end - signalled, int(row.active));
        for (const SServerTimes& activity : sent)
            qInfo("server end: %s", activity.end.isValid()
                                        ? qPrintable(QStringLiteral("%1 ms from the signal")
                                                         .arg(activity.end.toMSecsSinceEpoch() - signalled))
                                        : "none");

        QVERIFY2(result.finished, "the program did not end");
        QVERIFY2(!result.crashed, result.logText.right(3000).constData());
        QCOMPARE(result.exitCode, 0);
        // Every signal reached the program's handler.
        for (const int signalNumber : atOnce)
            QVERIFY2(result.logText.contains(signalReceived(signalNumber)), qPrintable(QString::number(signalNumber)));
        if (duringWait != 0)
            QVERIFY(result.logText.contains(signalReceived(duringWait) + " while quitting"));
        // The quit was not cut short: the final requests finished.
        QVERIFY(result.logText.contains("All done"));
        QVERIFY(!result.logText.contains("did not finish within"));

        QCOMPARE(stored.size(), 1);
        QVERIFY(!stored[0].active);
        QVERIFY2(stored[0].end >= signalled - 1000 && stored[0].end <= signalled + 2500,
                 qPrintable(QString::number(stored[0].end - signalled)));
        QCOMPARE(sent.size(), 1);
        QVERIFY(sent[0].end.isValid());
        // The server has seconds.
        QVERIFY2(qAbs(sent[0].end.toMSecsSinceEpoch() - stored[0].end) <= 1500,
                 qPrintable(sent[0].end.toString(Qt::ISODate)));
    }
};

QTEST_GUILESS_MAIN(TestProgramHangUp)
#include "test_program_hangup.moc"

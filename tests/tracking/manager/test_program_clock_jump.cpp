// The real program's wall clock jumps while it tracks (libfaketime shifts it;
// the monotonic clocks stay real, as with a clock set by hand or a time
// server's correction): no activity is stored or sent with an end before its
// start or with time it did not track; the part before the jump ends at its
// start plus the time tracked and tracking goes on in a new activity.
#include "TrackedProgram.h"
#include "support/FakeWallClock.h"

#include <QElapsedTimer>

using namespace PN::Test;

class TestProgramClockJump : public QObject
{
    Q_OBJECT

private slots:
    void jumpWhileTracking_data()
    {
        QTest::addColumn<QByteArray>("offset");
        QTest::addColumn<qint64>("jumpSeconds");
        QTest::newRow("set back 3 h") << QByteArray("-3h") << qint64(-3 * 3600);
        QTest::newRow("put right, +3 h") << QByteArray("+3h") << qint64(3 * 3600);
    }

    void jumpWhileTracking()
    {
        QFETCH(QByteArray, offset);
        QFETCH(qint64, jumpSeconds);
        QVERIFY2(FakeWallClock::isInstalled(), "libfaketime is not installed (scripts/install-deps)");
        TrackedProgram program;
        FakeWallClock clock(program.runner);

        QElapsedTimer tracked;
        tracked.start();
        QVERIFY(program.startTracking());
        const qint64 startedAfter = tracked.restart();
        work(6000);
        QVERIFY(clock.move(offset));
        const qint64 beforeJump = tracked.elapsed();
        const bool jumpSeen = program.runner.waitForLog("The wall clock moved by", 15000);
        work(5000);
        if (!program.stopTracking()) {
            // What ended tracking before the test did.
            for (const QByteArray& line : program.logText().split('\n'))
                if (line.contains("Tracking") || line.contains("idle") || line.contains("wall clock")
                    || line.contains("Screen") || line.contains("sleep"))
                    qInfo("%s", line.constData());
            QFAIL("tracking was not stopped by the test");
        }
        const qint64 total = tracked.elapsed();
        QTRY_VERIFY_WITH_TIMEOUT(program.serverHasEnded(jumpSeen ? 2 : 1), 30000);
        // Both ends are stored (the server has them from the rows). No quit:
        // libfaketime shifts the timed waits of a process whose offset changed
        // while it ran, so the quit's bounded waits end at once and leave its
        // threads behind, which the sanitizer build reports as leaks.
        program.runner.sendSignal(SIGKILL);
        const SProgramResult result = program.runner.finish(30000);
        QVERIFY(result.crashed);

        const QList<SStoredTimes> stored = program.storedActivities();
        for (const SStoredTimes& row : stored)
            qInfo("stored: %lld ms from %lld", row.end - row.start, row.start);
        if (stored.size() != 2) {
            // What started and ended the activities.
            for (const QByteArray& line : result.logText.split('\n'))
                if (line.contains("Tracking ") || line.contains("idle") || line.contains("wall clock"))
                    qInfo("%s", line.constData());
        }
        // One line names the jump.
        QVERIFY(jumpSeen);
        QCOMPARE(result.logText.count("The wall clock moved by"), 1);
        QCOMPARE(stored.size(), 2);
        // Stored by start: the later activity comes first when the clock went back.
        const SStoredTimes before = jumpSeconds < 0 ? stored[1] : stored[0];
        const SStoredTimes after = jumpSeconds < 0 ? stored[0] : stored[1];
        const qint64 beforeMs = before.end - before.start;
        const qint64 afterMs = after.end - after.start;
        qInfo("real %lld ms tracked (jump after %lld ms); stored %lld ms + %lld ms", total, beforeJump, beforeMs,
              afterMs);
        QVERIFY(!before.active && !after.active);
        // The part before the jump: from the start to the jump, seen within a
        // second or two (a jump ahead waits a grace for a wake's suspend
        // before the split); the whole: what was tracked.
        const qint64 grace = jumpSeconds > 0 ? 2000 : 0;
        QVERIFY2(beforeMs >= beforeJump - 500 && beforeMs <= beforeJump + grace + 3000,
                 qPrintable(QString::number(beforeMs)));
        QVERIFY2(afterMs >= 0, qPrintable(QString::number(afterMs)));
        QVERIFY2(qAbs(beforeMs + afterMs - total) <= 2000 + startedAfter,
                 qPrintable(QStringLiteral("%1 + %2 for %3").arg(beforeMs).arg(afterMs).arg(total)));
        // The new activity begins in the moved clock.
        QVERIFY(qAbs(after.start - before.end - jumpSeconds * 1000) <= 2000);

        const QList<SServerTimes> sent = program.serverActivities();
        QCOMPARE(sent.size(), 2);
        qint64 sentMs = 0;
        for (const SServerTimes& a : sent) {
            QVERIFY2(a.start.msecsTo(a.end) >= 0, qPrintable(a.start.toString(Qt::ISODate)));
            sentMs += a.start.msecsTo(a.end);
        }
        // The server has seconds: within one of each.
        QVERIFY2(qAbs(sentMs - (beforeMs + afterMs)) <= 2000, qPrintable(QString::number(sentMs)));
    }
};

QTEST_GUILESS_MAIN(TestProgramClockJump)
#include "test_program_clock_jump.moc"

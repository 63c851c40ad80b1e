// The fixed and the randomized proof timers on their own.
#include "TimerTestSupport.h"

#include "support/LogCapture.h"
#include "support/QuietWindow.h"
#include "tracking/timers/CFixedProofTimer.h"
#include "tracking/timers/CRandomizedProofTimer.h"

#include <QSignalSpy>
#include <QTest>

namespace {

constexpr double kSecond = 1.0 / 60; // in minutes
// The fixed timer polls every 200 ms (a coarse timer, which may move by 5 %):
// a moment is due by the second poll after its time, and a mark this much
// later than that time must come after it.
constexpr int kTwoPolls = 400;

} // namespace

class TestProofTimers : public QObject
{
    Q_OBJECT

private slots:
    void fixedMomentComesEachIntervalCountedFromTheLast()
    {
        CFixedProofTimer timer(1.5 * kSecond);
        QCOMPARE(timer.interval(), 1500);
        QCOMPARE(timer.remainingTime(), 0); // not running
        PN::Test::ArrivalRecorder recorder;
        QList<qint64> moments;
        recorder.watch(&timer, &CAbstractProofTimer::timeout, &moments);
        // Each moment comes before a mark armed with the previous one.
        PN::Test::TimeMark mark;
        QList<bool> late;
        connect(&timer, &CAbstractProofTimer::timeout, &mark, [&] {
            late.append(mark.passed());
            mark.arm(1500 + kTwoPolls);
        });
        timer.start();
        mark.arm(1500 + kTwoPolls);
        QTRY_VERIFY_WITH_TIMEOUT(moments.size() >= 3, 20000);
        qint64 previous = 0;
        for (qint64 moment : moments) {
            QVERIFY2(moment - previous >= 1500 - 5, qPrintable(QString::number(moment - previous)));
            previous = moment;
        }
        QCOMPARE(late, QList<bool>(late.size(), false));
        timer.stop();
        QCOMPARE(timer.remainingTime(), 0);
    }

    void fixedPausesKeepTheRestOfTheInterval()
    {
        CFixedProofTimer timer(3 * kSecond);
        QSignalSpy spy(&timer, &CAbstractProofTimer::timeout);
        // The rest after a moment, read as it comes.
        int restAfterMoment = -1;
        connect(&timer, &CAbstractProofTimer::timeout, this, [&] { restAfterMoment = timer.remainingTime(); });
        // The first span as the test sees it, from before the start to after the pause.
        QElapsedTimer firstSpan;
        firstSpan.start();
        timer.start();
        // The timers read the real monotonic clock: time has to pass. Each
        // span is a window in which a premature moment fails at once.
        QVERIFY(PN::Test::staysQuiet(spy, 1000));
        timer.pause();
        const qint64 firstSpanMs = firstSpan.elapsed();
        const int firstRest = timer.remainingTime(); // not running: 0
        QCOMPARE(firstRest, 0);
        QVERIFY(PN::Test::staysQuiet(spy, 1000));
        timer.resume();
        const int afterFirstResume = timer.remainingTime();
        QVERIFY2(afterFirstResume <= 2000 && afterFirstResume >= 3000 - firstSpanMs,
                 qPrintable(QStringLiteral("%1 ms left after %2 ms").arg(afterFirstResume).arg(firstSpanMs)));
        QVERIFY(PN::Test::staysQuiet(spy, 500));
        timer.pause();
        timer.resume();
        const int afterSecondResume = timer.remainingTime();
        // The second pause counts down from the first one's rest, not from the interval.
        QVERIFY2(afterSecondResume <= afterFirstResume - 500 + 5, qPrintable(QString::number(afterSecondResume)));
        QVERIFY(spy.isEmpty());

        QElapsedTimer clock;
        clock.start();
        PN::Test::TimeMark mark;
        mark.arm(afterSecondResume + kTwoPolls);
        QTRY_VERIFY_WITH_TIMEOUT(spy.count() == 1, 20000);
        QVERIFY(clock.elapsed() >= afterSecondResume - 5);
        QVERIFY2(!mark.passed(), "the moment came later than the rest of the interval");
        // After the moment a whole interval runs again, not the paused rest.
        QVERIFY2(restAfterMoment > 2000, qPrintable(QString::number(restAfterMoment)));
    }

    void fixedIntervalChangeAppliesAtOnce()
    {
        CFixedProofTimer timer(1.0);
        QSignalSpy spy(&timer, &CAbstractProofTimer::timeout);
        timer.start();
        // Time has to pass on the real clock; the first moment is a minute away.
        QVERIFY(PN::Test::staysQuiet(spy, 300));
        timer.setInterval(0.6 * kSecond);
        // The running interval, 300 ms old at least, now ends within 300 ms:
        // long before a mark one new interval away.
        PN::Test::TimeMark mark;
        mark.arm(600 + kTwoPolls);
        QTRY_VERIFY_WITH_TIMEOUT(spy.count() == 1, 20000);
        QVERIFY2(!mark.passed(), "the change waited for the next interval");
        QCOMPARE(timer.interval(), 600);
    }

    void randomizedMomentsStayInsideTheirInterval_data()
    {
        QTest::addColumn<int>("minutes");
        QTest::addColumn<quint32>("seed");
        QTest::newRow("15 min") << 15 << 1u;
        QTest::newRow("1 min") << 1 << 77u;
        QTest::newRow("60 min") << 60 << 4242u;
    }
    void randomizedMomentsStayInsideTheirInterval()
    {
        QFETCH(int, minutes);
        QFETCH(quint32, seed);
        CRandomizedProofTimer timer(minutes, seed);
        QCOMPARE(timer.interval(), minutes * 60000);
        int lowest = timer.interval(), highest = 0;
        for (int i = 0; i < 5000; ++i) {
            const int delay = timer.drawProofDelay();
            QVERIFY(delay >= 10000);
            QVERIFY(delay < timer.interval() - 10000);
            lowest = std::min(lowest, delay);
            highest = std::max(highest, delay);
        }
        // Spread over the whole allowed range, not stuck at one end.
        const int range = timer.interval() - 20000;
        QVERIFY(lowest < 10000 + range / 10);
        QVERIFY(highest > 10000 + range * 9 / 10);
    }

    void randomizedSequenceFollowsTheSeedOnly()
    {
        CRandomizedProofTimer a(15, 99u), b(15, 99u);
        CRandomizedProofTimer c(15), d(15); // seeded from the system
        QList<int> sa, sb, sc, sd;
        for (int i = 0; i < 8; ++i) {
            sa << a.drawProofDelay();
            sb << b.drawProofDelay();
            sc << c.drawProofDelay();
            sd << d.drawProofDelay();
        }
        QCOMPARE(sa, sb);
        QVERIFY(sc != sd); // two timers made in the same second differ
    }

    void randomizedIntervalChangeAppliesFromTheNextInterval()
    {
        CRandomizedProofTimer timer(1, 5u);
        timer.start();
        const int proofRest = timer.remainingTime();
        QVERIFY(proofRest >= 9000 && proofRest < 50000);
        timer.setInterval(1.5);
        QCOMPARE(timer.interval(), 90000);
        QVERIFY(timer.remainingTime() <= proofRest); // the running moment is kept
    }

    void randomizedPauseKeepsTheMoment()
    {
        CRandomizedProofTimer timer(1, 11u);
        QSignalSpy spy(&timer, &CAbstractProofTimer::timeout);
        timer.start();
        // Time has to pass on the real clock; the moment is at least 9 s away.
        QVERIFY(PN::Test::staysQuiet(spy, 300));
        timer.pause();
        QCOMPARE(timer.remainingTime(), -1);
        QVERIFY(PN::Test::staysQuiet(spy, 500));
        const int beforeResume = timer.remainingTime();
        QCOMPARE(beforeResume, -1);
        timer.resume();
        const int rest = timer.remainingTime();
        QVERIFY(rest > 9000 - 400 && rest < 50000);
        timer.stop();
        QCOMPARE(timer.remainingTime(), -1);
        QVERIFY(spy.isEmpty());
    }

    void shortRandomizedIntervalPutsTheMomentAtItsMiddle()
    {
        PN::Test::LogCapture log;
        CRandomizedProofTimer timer(0, 3u);
        timer.setInterval(3 * kSecond);
        PN::Test::ArrivalRecorder recorder;
        QList<qint64> moments;
        recorder.watch(&timer, &CAbstractProofTimer::timeout, &moments);
        // Each moment before the three quarters of its interval, one per interval.
        PN::Test::IntervalMarks marks(&timer, &CAbstractProofTimer::timeout, 3000, 2250, 2);
        timer.start();
        marks.start();
        QTRY_COMPARE_WITH_TIMEOUT(marks.momentsAtEnds.size(), 2, 20000);
        QCOMPARE(marks.momentsAtEnds, (QList<int>{1, 2}));
        QCOMPARE(marks.late, (QList<bool>{false, false}));
        // Precise timers: neither moment comes before the middle of its interval.
        QVERIFY(moments[0] >= 1500 - 5);
        QVERIFY(moments[1] >= 3000 + 1500 - 5);
        const QString line = QStringLiteral(
            "Randomized tracking interval of 3000 ms is too short for a random proof moment; "
            "the proof moment falls at half the interval");
        QCOMPARE(log.count(line), 1);
    }

    void emptyRandomizedIntervalDoesNotSpin()
    {
        CRandomizedProofTimer timer(0, 3u);
        QSignalSpy spy(&timer, &CAbstractProofTimer::timeout);
        timer.start();
        // Counts the moments until a mark: a spinning timer shows as too many.
        // The first moment is due at 500 ms, long before the mark; a busy
        // machine only delays the later ones.
        PN::Test::TimeMark mark;
        mark.arm(2300);
        QTRY_VERIFY_WITH_TIMEOUT(mark.passed(), 20000);
        QVERIFY2(spy.count() >= 1 && spy.count() <= 3, qPrintable(QString::number(spy.count())));
    }
};

QTEST_GUILESS_MAIN(TestProofTimers)
#include "test_proof_timers.moc"

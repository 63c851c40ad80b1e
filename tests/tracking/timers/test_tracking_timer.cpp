// The tracking clock: ticks, counters, suspension and the proof signals it passes on.
#include "TimerTestSupport.h"

#include "tracking/timers/CTrackingTimer.h"

#include <QSignalSpy>
#include <QTest>

using PN::Common::SElapsedTimeInfo;
using namespace PN::Core::Settings;

// init() gives each test a stopped timer with settings of its own. The tests wait on real ticks
// with generous timeouts and compare counts with a clock they start themselves, so a slow machine
// makes them longer but does not make them fail.
class TestTrackingTimer : public QObject
{
    Q_OBJECT

    std::unique_ptr<PN::Test::TimerSettings> m_settings;
    // Declared after m_settings, so the timer is destroyed first even where cleanup() does not
    // run.
    std::unique_ptr<CTrackingTimer> m_timer;

    // Needs at least one recorded signal, because last() on an empty spy is invalid. That is why
    // the first wait of a test checks isEmpty() before calling it.
    static SElapsedTimeInfo lastReport(const QSignalSpy& spy)
    {
        return spy.last().at(0).value<SElapsedTimeInfo>();
    }

private slots:
    void init()
    {
        m_settings = std::make_unique<PN::Test::TimerSettings>();
        m_timer = std::make_unique<CTrackingTimer>(CTrackingTimer::Deps(m_settings->list));
    }
    void cleanup()
    {
        m_timer.reset();
        m_settings.reset();
    }

    void ticksReportWholeSecondsOfTheMonotonicClock()
    {
        QSignalSpy spy(m_timer.get(), &CAbstractTrackingTimer::timeElapsed);
        // Started before the timer, so its reading is an upper bound for the seconds the timer may
        // report.
        QElapsedTimer clock;
        clock.start();
        m_timer->start();
        QTRY_VERIFY_WITH_TIMEOUT(!spy.isEmpty() && lastReport(spy).secondsElapsed >= 2, 20000);
        const qint64 elapsed = clock.elapsed();

        // A report every tick, also when the second did not change.
        bool repeated = false;
        // Below any count, so a first report of 0 passes the order check and is not taken for a
        // repeat. With reports 0, 0, 1 the second one sets repeated.
        qint32 previous = -1;
        for (const auto& args : spy) {
            const auto info = args.at(0).value<SElapsedTimeInfo>();
            QVERIFY(info.secondsElapsed >= previous);
            repeated = repeated || info.secondsElapsed == previous;
            previous = info.secondsElapsed;
            // Nothing has been marked in this run, so both counters still run from the start.
            QCOMPARE(info.secondsSinceSnapshot, info.secondsElapsed);
            QCOMPARE(info.secondsSinceMemo, info.secondsElapsed);
        }
        QVERIFY(repeated);
        QVERIFY(spy.count() >= 3);
        // Never ahead of real time.
        QVERIFY(qint64(lastReport(spy).secondsElapsed) * 1000 <= elapsed);
        QCOMPARE(m_timer->elapsedTimeInfo(), lastReport(spy));
    }

    void marksRestartTheirOwnCounters()
    {
        QSignalSpy spy(m_timer.get(), &CAbstractTrackingTimer::timeElapsed);
        m_timer->start();
        // Marking at a count of 1 or more matters: at 0 a mark without effect would look the same
        // as a working one.
        QTRY_VERIFY_WITH_TIMEOUT(!spy.isEmpty() && lastReport(spy).secondsElapsed >= 1, 20000);
        m_timer->markSnapshotMade();
        const qint32 markedAt = m_timer->elapsedTimeInfo().secondsElapsed;
        QCOMPARE(m_timer->elapsedTimeInfo().secondsSinceSnapshot, 0);
        // A further second between the two marks keeps their counters apart. With marks at 1 and 2
        // and a last report at 3, the snapshot counter reads 2 and the memo counter 1, so mixing
        // them up would show.
        QTRY_VERIFY_WITH_TIMEOUT(lastReport(spy).secondsElapsed >= markedAt + 1, 20000);
        m_timer->markMemoShown();
        const qint32 memoAt = m_timer->elapsedTimeInfo().secondsElapsed;
        QTRY_VERIFY_WITH_TIMEOUT(lastReport(spy).secondsElapsed >= memoAt + 1, 20000);

        const SElapsedTimeInfo info = lastReport(spy);
        QCOMPARE(info.secondsSinceSnapshot, info.secondsElapsed - markedAt);
        QCOMPARE(info.secondsSinceMemo, info.secondsElapsed - memoAt);
    }

    void suspendedSpanIsNotCounted()
    {
        QSignalSpy spy(m_timer.get(), &CAbstractTrackingTimer::timeElapsed);
        QElapsedTimer clock;
        clock.start();
        m_timer->start();
        QTRY_VERIFY_WITH_TIMEOUT(!spy.isEmpty() && lastReport(spy).secondsElapsed >= 1, 20000);

        m_timer->suspend();
        const int ticks = spy.count();
        const SElapsedTimeInfo atSuspend = m_timer->elapsedTimeInfo();
        QElapsedTimer suspended;
        suspended.start();
        // Long enough to exceed the bound if it were counted. Suspended at 1.0 s and resumed at
        // 3.2 s, a tick at 3.3 s may report at most 1 s, while a timer that counted the span would
        // report 3.
        QTest::qWait(2200);
        QCOMPARE(spy.count(), ticks); // no ticks while suspended
        // Read inside the suspended span, so that it never counts more than it.
        const qint64 suspendedMs = suspended.elapsed();
        m_timer->resume();

        QTRY_VERIFY_WITH_TIMEOUT(spy.count() > ticks, 20000);
        const SElapsedTimeInfo afterResume = lastReport(spy);
        // The count carries on from where it was; a resume that restarted it from 0 would fail
        // here.
        QVERIFY(afterResume.secondsElapsed >= atSuspend.secondsElapsed);
        QVERIFY(qint64(afterResume.secondsElapsed) * 1000 <= clock.elapsed() - suspendedMs);
    }

    void resumeAndSuspendOutsideTheirStateDoNothing()
    {
        QSignalSpy spy(m_timer.get(), &CAbstractTrackingTimer::timeElapsed);
        // Suspend while stopped: nothing to resume afterwards.
        m_timer->suspend();
        m_timer->resume();
        QTest::qWait(700);
        QVERIFY(spy.isEmpty());

        // Resume while running, and twice after a suspend: no excluded time is added.
        m_timer->start();
        m_timer->resume();
        m_timer->suspend();
        m_timer->resume();
        m_timer->resume();
        // A second resume adding the span again would hold the count below 0.
        QTRY_VERIFY_WITH_TIMEOUT(!spy.isEmpty() && lastReport(spy).secondsElapsed >= 1, 20000);

        // Stop while suspended clears the suspension: a resume starts nothing.
        m_timer->suspend();
        m_timer->stop();
        QCOMPARE(m_timer->elapsedTimeInfo(), SElapsedTimeInfo());
        // Drops the ticks of the run above, so that the check below sees only what the resume
        // causes.
        spy.clear();
        m_timer->resume();
        QTest::qWait(700);
        QVERIFY(spy.isEmpty());
    }

    void passesTheProofSignalsOn()
    {
        m_settings->set(TrackingInterval, 1.0 / 60); // one second
        QCOMPARE(m_timer->isRandomized(), false);
        QSignalSpy proofs(m_timer.get(), &CAbstractTrackingTimer::newProofTimeout);
        m_timer->start();
        QTRY_VERIFY_WITH_TIMEOUT(proofs.count() >= 2, 20000);
        m_timer->stop();
        const int seen = proofs.count();
        // Longer than the one-second interval, so a proof timer still running would have fired at
        // least once.
        QTest::qWait(1500);
        QCOMPARE(proofs.count(), seen);

        // Changed on the existing timer, which has to follow the setting without being built
        // again.
        m_settings->set(RandomizedTracking, true);
        QCOMPARE(m_timer->isRandomized(), true);
    }
};

QTEST_GUILESS_MAIN(TestTrackingTimer)
#include "test_tracking_timer.moc"

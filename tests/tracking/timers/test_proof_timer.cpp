// The proof timer: the mode and interval settings, the minute updates kept away
// from proof moments, and a mode change while tracking. Runs in the developer
// test mode, whose service margin is 10 s.
#include "TimerTestSupport.h"

#include "core/common/DeveloperEnvironment.h"
#include "tracking/timers/CFixedProofTimer.h"
#include "tracking/timers/CProofTimer.h"
#include "tracking/timers/CRandomizedProofTimer.h"

#include <QSignalSpy>
#include <QTest>

using namespace PN::Core::Settings;

namespace {

constexpr double kSecond = 1.0 / 60; // in minutes
// The fixed timer polls every 200 ms (a coarse timer, which may move by 5 %):
// a moment is due by the second poll after its time.
constexpr int kTwoPolls = 400;
// The recorder notes a signal just after the program sent it: a thread
// stalled in between shows a gap from an earlier signal this much shorter.
constexpr qint64 kNotedLate = 400;

} // namespace

class TestProofTimer : public QObject
{
    Q_OBJECT

    std::unique_ptr<PN::Test::TimerSettings> m_settings;

private slots:
    void initTestCase()
    {
        // The developer test mode (the test wrapper clears it from the environment).
        qputenv("PN_TEENAGE_MUTANT_NINJA_TRACKER", "1");
        Util::readDeveloperEnvironment();
        QCOMPARE(Util::serviceProofMarginSeconds(), 10);
    }
    void init() { m_settings = std::make_unique<PN::Test::TimerSettings>(); }
    void cleanup()
    {
        qunsetenv("PN_TRACKING_INTERVAL");
        Util::readDeveloperEnvironment();
        m_settings.reset();
    }

    void intervalComesFromTheOverrideOrTheSetting()
    {
        m_settings->set(TrackingInterval, 20);
        CProofTimer timer(CProofTimer::Deps(m_settings->list));
        QCOMPARE(timer.intervalMinutes(), 20.0);
        QCOMPARE(static_cast<const CFixedProofTimer*>(timer.currentProofTimer())->interval(), 1200000);

        qputenv("PN_TRACKING_INTERVAL", "90");
        Util::readDeveloperEnvironment();
        QCOMPARE(timer.intervalMinutes(), 1.5);
        m_settings->set(TrackingInterval, 25); // the override wins
        QCOMPARE(static_cast<const CFixedProofTimer*>(timer.currentProofTimer())->interval(), 90000);
    }

    void randomizedTimerTakesWholeMinutesAtCreation()
    {
        m_settings->set(TrackingInterval, 1.5);
        m_settings->set(RandomizedTracking, true);
        CProofTimer timer(CProofTimer::Deps(m_settings->list));
        QVERIFY(timer.isRandomized());
        auto current = [&] { return static_cast<const CRandomizedProofTimer*>(timer.currentProofTimer()); };
        QCOMPARE(current()->interval(), 60000);
        m_settings->set(TrackingInterval, 2.5);
        m_settings->set(TrackingInterval, 1.5);
        QCOMPARE(current()->interval(), 90000);

        // Below one minute the precise length stands instead of an empty interval.
        m_settings->set(RandomizedTracking, false);
        m_settings->set(TrackingInterval, 0.5);
        m_settings->set(RandomizedTracking, true);
        QCOMPARE(current()->interval(), 30000);
    }

    void fixedIntervalChangeMovesTheNextMomentAtOnce()
    {
        m_settings->set(TrackingInterval, 30);
        CProofTimer timer(CProofTimer::Deps(m_settings->list));
        QSignalSpy proofs(&timer, &CProofTimer::newProofTimeout);
        timer.start();
        QTest::qWait(300);
        m_settings->set(TrackingInterval, 1 * kSecond);
        // The running interval, 300 ms old at least, now ends within 700 ms:
        // before a mark one new interval away, not half an hour on.
        PN::Test::TimeMark mark;
        mark.arm(1000 + kTwoPolls);
        QTRY_VERIFY_WITH_TIMEOUT(proofs.count() == 1, 20000);
        QVERIFY2(!mark.passed(), "the change waited for the next interval");
    }

    void minuteUpdatesKeepAwayFromTheFixedProofMoment()
    {
        m_settings->set(TrackingInterval, 13 * kSecond);
        CProofTimer timer(CProofTimer::Deps(m_settings->list), 1 * kSecond);
        PN::Test::ArrivalRecorder recorder;
        QList<qint64> proofs, services;
        recorder.watch(&timer, &CProofTimer::newProofTimeout, &proofs);
        recorder.watch(&timer, &CProofTimer::serviceProofTimeout, &services);
        timer.start();
        QTRY_VERIFY_WITH_TIMEOUT(proofs.size() == 1 && recorder.clock.elapsed() > proofs[0] + 2500, 30000);
        timer.stop();

        // Before the moment: only while at least 10 s remained (about the first 3 s).
        QVERIFY(!services.isEmpty());
        QList<qint64> after;
        for (qint64 t : services) {
            if (t < proofs[0])
                QVERIFY2(proofs[0] - t >= 10000 - kNotedLate, qPrintable(QString::number(proofs[0] - t)));
            else
                after << t;
        }
        QVERIFY(services.first() < proofs[0]);
        // After it the next interval runs and the updates come back.
        QVERIFY(!after.isEmpty());

        const int seen = services.size();
        QTest::qWait(1500);
        QCOMPARE(services.size(), seen); // stopped
    }

    void modeChangeWhileRunningStartsTheNewTimer()
    {
        m_settings->set(TrackingInterval, 2 * kSecond);
        CProofTimer timer(CProofTimer::Deps(m_settings->list), 1 * kSecond);
        QSignalSpy proofs(&timer, &CProofTimer::newProofTimeout);
        timer.start();
        m_settings->set(RandomizedTracking, true);
        QVERIFY(timer.isRandomized());
        QVERIFY(timer.remainingTime() > 0); // moment pending: running
        QTRY_VERIFY_WITH_TIMEOUT(proofs.count() >= 1, 20000);

        m_settings->set(RandomizedTracking, false);
        QVERIFY(!timer.isRandomized());
        QVERIFY(timer.remainingTime() > 0);
        proofs.clear();
        QTRY_VERIFY_WITH_TIMEOUT(proofs.count() >= 1, 20000);
    }

    void modeChangeWhilePausedKeepsTheNewTimerPaused()
    {
        m_settings->set(TrackingInterval, 2 * kSecond);
        CProofTimer timer(CProofTimer::Deps(m_settings->list), 1 * kSecond);
        QSignalSpy proofs(&timer, &CProofTimer::newProofTimeout);
        timer.start();
        timer.pause();
        m_settings->set(RandomizedTracking, true);
        QTest::qWait(2500); // a running timer would have had its moment at 1 s
        QVERIFY(proofs.isEmpty());
        timer.resume();
        QTRY_VERIFY_WITH_TIMEOUT(proofs.count() == 1, 20000);

        // And when stopped, it stays stopped.
        timer.stop();
        m_settings->set(RandomizedTracking, false);
        QCOMPARE(timer.remainingTime(), 0);
    }
};

QTEST_GUILESS_MAIN(TestProofTimer)
#include "test_proof_timer.moc"

// Randomized proof moments in real time: one per interval inside its window,
// and no minute update near or after it. Slow (about a minute) by nature: the
// 10 s margins of the windows are fixed.
#include "TimerTestSupport.h"

#include "core/common/DeveloperEnvironment.h"
#include "tracking/timers/CProofTimer.h"
#include "tracking/timers/CRandomizedProofTimer.h"

#include <QTest>

using namespace PN::Core::Settings;

namespace {

constexpr double kSecond = 1.0 / 60; // in minutes
// The recorder notes a signal just after the program sent it: a thread
// stalled in between shows a gap from an earlier signal this much shorter.
constexpr qint64 kNotedLate = 400;

} // namespace

class TestRandomizedProofTiming : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The developer test mode (the test wrapper clears it from the environment).
        qputenv("PN_TEENAGE_MUTANT_NINJA_TRACKER", "1");
        Util::readDeveloperEnvironment();
        QCOMPARE(Util::serviceProofMarginSeconds(), 10);
    }

    void oneMomentInsideEachInterval()
    {
        CRandomizedProofTimer timer(0, 1234u);
        timer.setInterval(21 * kSecond);
        PN::Test::ArrivalRecorder recorder;
        QList<qint64> moments;
        recorder.watch(&timer, &CAbstractProofTimer::timeout, &moments);
        // Each interval's window closes 10 s before the interval ends.
        PN::Test::IntervalMarks marks(&timer, &CAbstractProofTimer::timeout, 21000, 11000, 2);
        timer.start();
        marks.start();
        QTRY_COMPARE_WITH_TIMEOUT(marks.momentsAtEnds.size(), 2, 60000);
        timer.stop();
        QCOMPARE(marks.momentsAtEnds, (QList<int>{1, 2}));
        QCOMPARE(marks.late, (QList<bool>{false, false}));
        // Precise timers: no moment before its window opens, 10 s into an
        // interval that starts no sooner than i * 21 s.
        for (int i = 0; i < 2; ++i)
            QVERIFY2(moments[i] - i * 21000 >= 10000 - 5, qPrintable(QString::number(moments[i])));
    }

    void minuteUpdatesStopAtTheMoment()
    {
        // A seed whose first moment comes late in a 30 s interval, so that
        // minute updates have room before it.
        quint32 seed = 1;
        for (;; ++seed) {
            CRandomizedProofTimer probe(0, seed);
            probe.setInterval(30 * kSecond);
            if (probe.drawProofDelay() >= 17000) break;
        }
        PN::Test::TimerSettings settings;
        settings.set(TrackingInterval, 30 * kSecond);
        settings.set(RandomizedTracking, true);
        CProofTimer timer(CProofTimer::Deps(settings.list), 1 * kSecond, seed);
        PN::Test::ArrivalRecorder recorder;
        QList<qint64> proofs, services;
        recorder.watch(&timer, &CProofTimer::newProofTimeout, &proofs);
        recorder.watch(&timer, &CProofTimer::serviceProofTimeout, &services);
        timer.start();
        QTRY_VERIFY_WITH_TIMEOUT(proofs.size() == 1 && recorder.clock.elapsed() > proofs[0] + 3500, 60000);
        QCOMPARE(timer.remainingTime(), -1); // nothing pending for the rest of the interval
        timer.stop();

        QVERIFY(proofs[0] >= 17000 - 5);
        QVERIFY(!services.isEmpty());
        for (qint64 t : services)
            QVERIFY2(t < proofs[0] && proofs[0] - t >= 10000 - kNotedLate, qPrintable(QString::number(t)));
    }
};

QTEST_GUILESS_MAIN(TestRandomizedProofTiming)
#include "test_randomized_proof_timing.moc"

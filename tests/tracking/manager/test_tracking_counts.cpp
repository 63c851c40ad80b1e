// Keyboard hits and mouse clicks typed with xdotool on a private X server reach
// the activity that was running when they were made, and never the next one:
// not across a new activity, not across a suspend and resume.
#include "TrackingRecorder.h"
#include "support/AppFixture.h"

#include "tracking/activity/activity_manager/CAbstractActivityManager.h"
#include "tracking/input/CAbstractInputActivityMonitor.h"
#include "tracking/manager/CAbstractTrackingManager.h"

#include <QApplication>
#include <QProcess>

using namespace PN::Test;
using namespace PN::Core::Settings;

namespace {

bool xdotool(const char* commands)
{
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), QString::fromLatin1(commands).split(QLatin1Char(' '), Qt::SkipEmptyParts));
    return tool.waitForFinished(20000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

} // namespace

class TestTrackingCounts : public QObject
{
    Q_OBJECT

private slots:
    void countsStayWithTheirActivity()
    {
        AppFixture app;
        const int project = app.backend->addProject(QStringLiteral("Apollo"), app.userId);
        app.start();
        app.signIn();
        app.settings->setting(TrackKeyboardHits)->setValue(true);
        app.settings->setting(TrackMouseClicks)->setValue(true);
        auto tracking = app.manager->trackingManager();
        auto input = app.manager->inputMonitor();
        TrackingRecorder rec(tracking.get(), app.manager->activityManager().get());

        tracking->requestStart(project, QStringLiteral("Typing"));
        QVERIFY(input->isMonitoring());
        const int first = tracking->activityId();
        QVERIFY(xdotool("keydown a sleep 0.2 keyup a sleep 0.2 keydown b sleep 0.2 keyup b "
                        "sleep 0.2 mousedown 1 sleep 0.2 mouseup 1"));
        QTRY_COMPARE_WITH_TIMEOUT(input->keyboardHits(), qint64(2), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(input->mouseClicks(), qint64(1), 10000);

        // A new activity: the monitor keeps running, the counts start again.
        tracking->submitNewActivity(QStringLiteral("Clicking"));
        const int second = tracking->activityId();
        QCOMPARE(rec.last.value(first).keyboardHits, qint64(2));
        QCOMPARE(rec.last.value(first).mouseClicks, qint64(1));
        QVERIFY(input->isMonitoring());
        // The reset reaches the monitor's thread by event: click only once it is done.
        QTRY_COMPARE_WITH_TIMEOUT(input->keyboardHits(), qint64(0), 10000);
        QVERIFY(xdotool("keydown d sleep 0.2 keyup d"));
        QTRY_COMPARE_WITH_TIMEOUT(input->keyboardHits(), qint64(1), 10000);

        // Suspend and resume: the monitor runs on, the resumed activity counts anew.
        tracking->suspend();
        QVERIFY(input->isMonitoring());
        QCOMPARE(rec.last.value(second).keyboardHits, qint64(1));
        QCOMPARE(rec.last.value(second).mouseClicks, qint64(0));
        // While suspended the monitor counts on; the resume starts the next activity at 0.
        QVERIFY(xdotool("keydown c sleep 0.2 keyup c"));
        QTRY_COMPARE_WITH_TIMEOUT(input->keyboardHits(), qint64(2), 10000);
        tracking->resume();
        const int third = tracking->activityId();
        QVERIFY(third != second);
        tracking->requestStop();
        QVERIFY(!input->isMonitoring());
        QCOMPARE(rec.last.value(third).keyboardHits, qint64(0));
        QCOMPARE(rec.last.value(third).mouseClicks, qint64(0));
    }
};

QTEST_MAIN(TestTrackingCounts)
#include "test_tracking_counts.moc"

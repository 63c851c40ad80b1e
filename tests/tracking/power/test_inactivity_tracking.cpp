// Tracking suspended and resumed by the real composition root on sleep, screen
// lock and idleness: mocked logind and UPower on a private system bus, a
// mocked screen saver on the session bus, and a private X server whose idle
// time xdotool resets.
#include "support/DBusMocks.h"

#include "support/AppFixture.h"
#include "support/LogCapture.h"
#include "tracking/idle/CIdleStatusChangeObserver.h"
#include "tracking/manager/CAbstractTrackingManager.h"

#include <QApplication>

using namespace PN::Test;
using namespace PN::Core::Settings;

namespace {

const QString kScreenSaver = QStringLiteral("org.gnome.ScreenSaver");
const QString kSessionPath = QStringLiteral("/com/canonical/Unity/Session");
const QString kSessionInterface = QStringLiteral("com.canonical.Unity.Session");
const QString kLogin1 = QStringLiteral("org.freedesktop.login1");
const QString kUPower = QStringLiteral("org.freedesktop.UPower");

bool screen(const char* signal)
{
    return DBusMocks::emitSignal(QDBusConnection::sessionBus(), kScreenSaver, kSessionPath, kSessionInterface,
                                 QString::fromLatin1(signal), QString());
}

bool upower(const char* signal)
{
    return DBusMocks::emitSignal(QDBusConnection::systemBus(), kUPower, QStringLiteral("/org/freedesktop/UPower"),
                                 kUPower, QString::fromLatin1(signal), QString());
}

bool moveMouse()
{
    static int step = 0;
    QProcess tool;
    step = (step + 1) % 50;
    tool.start(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(100 + step * 7),
                                           QString::number(100 + step * 3)});
    return tool.waitForFinished(20000) && tool.exitCode() == 0;
}

// Signed in and tracking a project.
struct TrackingApp
{
    AppFixture app;
    int project = 0;
    std::shared_ptr<CAbstractTrackingManager> tracking;

    explicit TrackingApp(bool resumeAfterIdle = true)
    {
        project = app.backend->addProject(QStringLiteral("Apollo"), app.userId);
        app.start();
        app.signIn();
        app.settings->setting(ResumeTrackingAfterIdle)->setValue(resumeAfterIdle);
        tracking = app.manager->trackingManager();
    }
    void start()
    {
        tracking->requestStart(project, QStringLiteral("Watch"));
        QVERIFY(tracking->isTracking());
    }
};

} // namespace

class TestInactivityTracking : public QObject
{
    Q_OBJECT

    DBusMocks m_mocks;

private slots:
    void initTestCase()
    {
        QVERIFY(!qgetenv("DISPLAY").isEmpty());
        QVERIFY(m_mocks.startSystemBus());
        QVERIFY(m_mocks.startMock(QDBusConnection::systemBus(), kLogin1,
                                  {QStringLiteral("--system"), QStringLiteral("--template"), QStringLiteral("logind")}));
        QVERIFY(m_mocks.startMock(QDBusConnection::systemBus(), kUPower,
                                  {QStringLiteral("--system"), QStringLiteral("--template"), QStringLiteral("upower")}));
        QVERIFY(m_mocks.startMock(QDBusConnection::sessionBus(), kScreenSaver,
                                  {kScreenSaver, kSessionPath, kSessionInterface}));
    }

    void lockSuspendsAndUnlockResumes()
    {
        TrackingApp t;
        LogCapture log;
        // A lock while nothing is tracked suspends nothing; nor does its unlock resume.
        QVERIFY(screen("Locked"));
        QTRY_COMPARE_WITH_TIMEOUT(log.count(QStringLiteral("Screen locked")), 1, 20000);
        QVERIFY(screen("Unlocked"));
        QTRY_COMPARE_WITH_TIMEOUT(log.count(QStringLiteral("Screen unlocked")), 1, 20000);
        QVERIFY(!t.tracking->isSuspended() && !t.tracking->isTracking());
        QCOMPARE(log.count(QStringLiteral("Trying to suspend tracking")), 0);

        t.start();
        const int before = t.tracking->activityId();
        log.clear();
        QVERIFY(screen("Locked"));
        QTRY_VERIFY_WITH_TIMEOUT(t.tracking->isSuspended(), 20000);
        QVERIFY(!t.tracking->isTracking());
        QStringList expected{QStringLiteral("Screen locked"), QStringLiteral("Trying to suspend tracking"),
                             QStringLiteral("Tracking stop requested (project id: %1)").arg(t.project)};
        // Other services log meanwhile (an avatar download, a sync): only the order of these lines counts.
        QStringList seen;
        for (const QString& line : log.texts())
            if (expected.contains(line))
                seen.append(line);
        QCOMPARE(seen.mid(0, 3), expected);
        QCOMPARE(log.count(QStringLiteral("Tracking suspended (project id: %1)").arg(t.project)), 1);

        QVERIFY(screen("Unlocked"));
        QTRY_VERIFY_WITH_TIMEOUT(t.tracking->isTracking(), 20000);
        QVERIFY(t.tracking->activityId() != before);
        QVERIFY(log.texts().indexOf(QStringLiteral("Ready to resume tracking"))
                > log.texts().indexOf(QStringLiteral("Screen unlocked")));
        QCOMPARE(log.count(QStringLiteral("Tracking resumed (project id: %1)").arg(t.project)), 1);
    }

    void sleepWithTheScreenLockedResumesAtTheUnlock()
    {
        TrackingApp t;
        t.start();
        LogCapture log;
        QVERIFY(DBusMocks::prepareForSleep(true));
        QTRY_VERIFY_WITH_TIMEOUT(t.tracking->isSuspended(), 20000);
        QCOMPARE(log.count(QStringLiteral("Trying to suspend tracking")), 1);
        QVERIFY(screen("Locked"));
        QTRY_COMPARE_WITH_TIMEOUT(log.count(QStringLiteral("Screen locked")), 1, 20000);
        // Waking up with the screen locked keeps tracking suspended.
        QVERIFY(upower("Resuming"));
        QVERIFY(DBusMocks::prepareForSleep(false));
        QTRY_COMPARE_WITH_TIMEOUT(log.count(QStringLiteral("The system woke up")), 2, 20000);
        QVERIFY(t.tracking->isSuspended());
        QCOMPARE(log.count(QStringLiteral("Ready to resume tracking")), 0);
        QVERIFY(screen("Unlocked"));
        QTRY_VERIFY_WITH_TIMEOUT(t.tracking->isTracking(), 20000);
        QCOMPARE(log.count(QStringLiteral("Ready to resume tracking")), 1);

        // UPower's sleep suspends as logind's does; its wake-up resumes.
        QVERIFY(upower("Sleeping"));
        QTRY_VERIFY_WITH_TIMEOUT(t.tracking->isSuspended(), 20000);
        QVERIFY(upower("Resuming"));
        QTRY_VERIFY_WITH_TIMEOUT(t.tracking->isTracking(), 20000);
    }

    void withoutResumeAfterIdleNothingResumes()
    {
        TrackingApp t(false);
        t.start();
        LogCapture log;
        QVERIFY(screen("Locked"));
        QTRY_VERIFY_WITH_TIMEOUT(t.tracking->isSuspended(), 20000);
        QVERIFY(screen("Unlocked"));
        QTRY_COMPARE_WITH_TIMEOUT(log.count(QStringLiteral("Ready to resume tracking")), 1, 20000);
        QVERIFY(DBusMocks::prepareForSleep(false));
        QTRY_COMPARE_WITH_TIMEOUT(log.count(QStringLiteral("Ready to resume tracking")), 2, 20000);
        QVERIFY(t.tracking->isSuspended());
        QVERIFY(!t.tracking->isTracking());
    }

    void idlenessSuspendsAndInputResumes()
    {
        TrackingApp t;
        // 0.05 minutes: idle after 3 s without input.
        t.app.settings->setting(IdleTimeout)->setValue(0.05);
        auto* observer = static_cast<CIdleStatusChangeObserver*>(t.app.manager->idleObserver().get());
        QVERIFY(!observer->isStarted());
        LogCapture log;
        QVERIFY(moveMouse());
        t.start();
        QVERIFY(observer->isStarted());
        const int before = t.tracking->activityId();
        QTRY_VERIFY_WITH_TIMEOUT(t.tracking->isSuspended(), 20000);
        QCOMPARE(log.count(QStringLiteral("Idle timeout has occurred -- application is switching to idle state")), 1);
        QCOMPARE(log.count(QStringLiteral("Tracking suspended (project id: %1)").arg(t.project)), 1);
        // A suspend leaves the observer running to see the user come back.
        QVERIFY(observer->isStarted());

        QVERIFY(moveMouse());
        QTRY_VERIFY_WITH_TIMEOUT(t.tracking->isTracking(), 20000);
        const QStringList texts = log.texts();
        const int back = texts.indexOf(
            QStringLiteral("User input event has occurred -- application is switching away from idle state"));
        const int trying = texts.indexOf(QStringLiteral("Trying to resume tracking after being idle"));
        const int ready = texts.indexOf(QStringLiteral("Ready to resume tracking"));
        QVERIFY(back >= 0 && trying > back && ready > trying);
        QVERIFY(t.tracking->activityId() != before);

        t.tracking->requestStop();
        QVERIFY(!observer->isStarted());
    }
};

QTEST_MAIN(TestInactivityTracking)
#include "test_inactivity_tracking.moc"

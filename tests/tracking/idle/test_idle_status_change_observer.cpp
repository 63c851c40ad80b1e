// Idle detection from the desktop's idle time on a private X server; input
// comes from xdotool.
#include "support/LogCapture.h"
#include "support/QuietWindow.h"

#include "core/settings/CSetting.h"
#include "core/settings/CSettingList.h"
#include "tracking/idle/CIdleStatusChangeObserver.h"
#include "tracking/input/CInputActivityMonitor_X11.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using PN::Test::LogCapture;
using PN::Tracking::IdleDetector::Status;

namespace {

bool moveMouse(int x, int y)
{
    return QProcess::execute(QStringLiteral("xdotool"),
                             {QStringLiteral("mousemove"), QString::number(x), QString::number(y)})
        == 0;
}

Status statusAt(const QSignalSpy& spy, int i)
{
    return spy.at(i).at(0).value<Status>();
}

const QString kIdleLine = QStringLiteral("Idle timeout has occurred -- application is switching to idle state");
const QString kActiveLine =
    QStringLiteral("User input event has occurred -- application is switching away from idle state");

} // namespace

class TestIdleStatusChangeObserver : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::shared_ptr<CSettingList> m_settings;
    std::shared_ptr<CInputActivityMonitor_X11> m_monitor;
    std::unique_ptr<CIdleStatusChangeObserver> m_observer;

private slots:
    void init()
    {
        m_settings = std::make_shared<CSettingList>(m_dir.filePath(QStringLiteral("settings.ini")));
        m_monitor = std::make_shared<CInputActivityMonitor_X11>(CInputActivityMonitor_X11::Deps(m_settings));
        m_observer = std::make_unique<CIdleStatusChangeObserver>(CIdleStatusChangeObserver::Deps(m_monitor, m_settings));
    }
    void cleanup()
    {
        m_observer.reset();
        m_monitor.reset();
        m_settings.reset();
        QFile::remove(m_dir.filePath(QStringLiteral("settings.ini")));
    }

    void idleAfterTheTimeoutThenActiveOnInput()
    {
        m_settings->setting(PN::Core::Settings::IdleTimeout)->setValue(0.05); // 3 s
        LogCapture log;
        QSignalSpy spy(m_observer.get(), &CAbstractIdleStatusChangeObserver::idleStatusChanged);
        QVERIFY(moveMouse(10, 10));
        QElapsedTimer sinceInput;
        sinceInput.start();
        m_observer->start();
        QCOMPARE(log.count(QStringLiteral("Started monitoring for idle state")), 1);

        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, 20000);
        QCOMPARE(statusAt(spy, 0), Status::Idle);
        // More than 3 whole seconds without input.
        QVERIFY2(sinceInput.elapsed() >= 4000 - 50, qPrintable(QString::number(sinceInput.elapsed())));
        QCOMPARE(log.count(kIdleLine), 1);
        // Silence until input: nothing to wait for, so a bounded window in
        // which a second change fails at once.
        QVERIFY(PN::Test::staysQuiet(spy, 2200));
        QCOMPARE(spy.count(), 1);

        QVERIFY(moveMouse(50, 50));
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 2, 20000);
        QCOMPARE(statusAt(spy, 1), Status::Active);
        QCOMPARE(log.count(kActiveLine), 1);

        m_observer->stop();
        m_observer->stop();
        QCOMPARE(log.count(QStringLiteral("Stopped monitoring for idle state")), 1);
    }

    void statusSurvivesStopAndStart()
    {
        m_settings->setting(PN::Core::Settings::IdleTimeout)->setValue(0.02); // 1.2 s
        QSignalSpy spy(m_observer.get(), &CAbstractIdleStatusChangeObserver::idleStatusChanged);
        QVERIFY(moveMouse(10, 10));
        m_observer->start();
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, 20000);
        m_observer->stop();
        QCOMPARE(m_observer->status(), Status::Idle);

        // The user came back while the checks were stopped.
        QVERIFY(moveMouse(80, 80));
        m_observer->start();
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 2, 20000);
        QCOMPARE(statusAt(spy, 1), Status::Active);
    }

    void invalidMonitorReportsNothing()
    {
        const QByteArray display = qgetenv("DISPLAY");
        qunsetenv("DISPLAY");
        m_monitor->startMonitoring(true, true); // fails: no display for capturing
        qputenv("DISPLAY", display);
        QVERIFY(!m_monitor->isValid());

        m_settings->setting(PN::Core::Settings::IdleTimeout)->setValue(0.01);
        QSignalSpy spy(m_observer.get(), &CAbstractIdleStatusChangeObserver::idleStatusChanged);
        m_observer->start();
        // Nothing may come: a bounded window, several timeouts long.
        QVERIFY(PN::Test::staysQuiet(spy, 3500));
        QVERIFY(spy.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestIdleStatusChangeObserver)
#include "test_idle_status_change_observer.moc"

// The input monitor with no X display: the error path, then recovery.
#include "support/LogCapture.h"

#include "core/settings/CSettingList.h"
#include "tracking/input/CInputActivityMonitor_X11.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using PN::Test::LogCapture;

class TestInputMonitorWithoutDisplay : public QObject
{
    Q_OBJECT

private slots:
    void failsWithoutDisplayAndRecoversWithOne()
    {
        const QByteArray display = qgetenv("DISPLAY");
        qunsetenv("DISPLAY");
        QTemporaryDir dir;
        auto settings = std::make_shared<CSettingList>(dir.filePath(QStringLiteral("settings.ini")));
        CInputActivityMonitor_X11 monitor{CInputActivityMonitor_X11::Deps(settings)};
        QCOMPARE(monitor.systemIdleTime(), qint64(0));
        // No desktop to ask: the last input is taken as now.
        const QDateTime before = QDateTime::currentDateTime();
        const QDateTime lastInput = monitor.lastInputTime();
        QVERIFY2(lastInput >= before && lastInput <= QDateTime::currentDateTime(),
                 qPrintable(lastInput.toString(Qt::ISODateWithMs)));

        LogCapture log;
        QSignalSpy valid(&monitor, &CAbstractInputActivityMonitor::validStatusChanged);
        QSignalSpy started(&monitor, &CAbstractInputActivityMonitor::monitoringStarted);
        const QString failed = QStringLiteral("Failed to subscribe for keyboard and mouse monitoring. "
                                              "Application won't be able to detect keyboard and mouse clicks.");
        monitor.startMonitoring(true, true);
        QVERIFY(!monitor.isValid());
        QVERIFY(!monitor.isMonitoring());
        QCOMPARE(valid.count(), 1);
        QCOMPARE(valid.first().first().toBool(), false);
        QCOMPARE(log.count(QStringLiteral("Input monitoring is in error state")), 1);
        QCOMPARE(log.levelOf(QStringLiteral("Input monitoring is in error state")), QxtLogger::CriticalLevel);
        QCOMPARE(log.count(failed), 1);
        QCOMPARE(log.levelOf(failed), QxtLogger::CriticalLevel);
        QVERIFY(started.isEmpty());

        // A second failing start: only the second line, no signal.
        monitor.startMonitoring(true, true);
        QCOMPARE(valid.count(), 1);
        QCOMPARE(log.count(QStringLiteral("Input monitoring is in error state")), 1);
        QCOMPARE(log.count(failed), 2);

        if (display.isEmpty())
            QSKIP("no X display to recover with");
        qputenv("DISPLAY", display);
        monitor.startMonitoring(false, true);
        QVERIFY(monitor.isValid());
        QVERIFY(monitor.isMonitoring());
        QCOMPARE(valid.count(), 2);
        QCOMPARE(valid.last().first().toBool(), true);
        QCOMPARE(log.count(QStringLiteral("Input monitoring is working again")), 1);
        QCOMPARE(started.count(), 1);
        monitor.stopMonitoring();
        QVERIFY(monitor.isValid());
    }
};

QTEST_GUILESS_MAIN(TestInputMonitorWithoutDisplay)
#include "test_input_monitor_without_display.moc"

// The counts the stats monitor hands to an activity, over the real X11 input
// monitor: the settings decide -1, a monitor that does not work gives -2.
#include "support/LogCapture.h"

#include "core/settings/CSetting.h"
#include "core/settings/CSettingList.h"
#include "tracking/input/CInputActivityMonitor_X11.h"
#include "tracking/manager/CStatsMonitor.h"

#include <QTemporaryDir>
#include <QTest>

using PN::Test::LogCapture;
using namespace PN::Core::Settings;

class TestStatsMonitor : public QObject
{
    Q_OBJECT

private slots:
    void settingsAndValidityDecideTheCounts()
    {
        // No display: the monitor starts valid and fails at its first start.
        qunsetenv("DISPLAY");
        QTemporaryDir dir;
        auto settings = std::make_shared<CSettingList>(dir.filePath(QStringLiteral("settings.ini")));
        auto monitor = std::make_shared<CInputActivityMonitor_X11>(CInputActivityMonitor_X11::Deps(settings));
        CStatsMonitor stats{CStatsMonitor::Deps(settings, monitor)};
        LogCapture log;

        QCOMPARE(stats.keyboardHits(), qint64(-1));
        QCOMPARE(stats.mouseClicks(), qint64(-1));
        settings->setting(TrackKeyboardHits)->setValue(true);
        settings->setting(TrackMouseClicks)->setValue(true);
        QCOMPARE(stats.keyboardHits(), qint64(0));
        QCOMPARE(stats.mouseClicks(), qint64(0));
        QCOMPARE(log.count(QStringLiteral("Keyboard hits: 0")), 1);
        QCOMPARE(log.count(QStringLiteral("Mouse clicks: 0")), 1);

        monitor->startMonitoring(true, true);
        QVERIFY(!monitor->isValid());
        QCOMPARE(stats.keyboardHits(), qint64(-2));
        QCOMPARE(stats.mouseClicks(), qint64(-2));
        // Not working wins over a setting that is off.
        settings->setting(TrackKeyboardHits)->setValue(false);
        settings->setting(TrackMouseClicks)->setValue(false);
        QCOMPARE(stats.keyboardHits(), qint64(-2));
        QCOMPARE(stats.mouseClicks(), qint64(-2));
        const QString noKeys = QStringLiteral("Input monitoring in error state: no keyboard hits");
        QCOMPARE(log.count(noKeys), 2);
        QCOMPARE(log.levelOf(noKeys), QxtLogger::WarningLevel);
        QCOMPARE(log.count(QStringLiteral("Input monitoring in error state: no mouse clicks")), 2);
    }
};

QTEST_GUILESS_MAIN(TestStatsMonitor)
#include "test_stats_monitor.moc"

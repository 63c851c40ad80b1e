// The X11 input monitor on a private X server, driven by xdotool (XTEST).
#include "support/LogCapture.h"

#include "core/settings/CSetting.h"
#include "core/settings/CSettingList.h"
#include "tracking/input/CInputActivityMonitor_X11.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace PN::Core::Settings;
using PN::Test::LogCapture;

namespace {

// Runs one xdotool command chain to its end.
bool xdotool(const QStringList& args)
{
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), args);
    return tool.waitForFinished(20000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

QStringList words(const char* text)
{
    return QString::fromLatin1(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// Returns once a poll that began after this call has ended: the monitor has
// seen everything done before it.
bool pollsCaughtUp(const CInputActivityMonitor_X11& monitor)
{
    const quint64 from = monitor.pollCount();
    return QTest::qWaitFor([&] { return monitor.pollCount() >= from + 2; }, 10000);
}

} // namespace

class TestInputActivityMonitor : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::shared_ptr<CSettingList> m_settings;
    std::unique_ptr<CInputActivityMonitor_X11> m_monitor;

private slots:
    void initTestCase() { QVERIFY(!qgetenv("DISPLAY").isEmpty()); }

    void init()
    {
        m_settings = std::make_shared<CSettingList>(m_dir.filePath(QStringLiteral("settings.ini")));
        m_monitor = std::make_unique<CInputActivityMonitor_X11>(CInputActivityMonitor_X11::Deps(m_settings));
    }
    void cleanup()
    {
        m_monitor.reset();
        m_settings.reset();
        QFile::remove(m_dir.filePath(QStringLiteral("settings.ini")));
    }

    void countsKeysAndClicks_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<int>("hits");
        QTest::addColumn<int>("clicks");
        QTest::newRow("held key counts once") << "keydown a sleep 1 keyup a" << 1 << 0;
        QTest::newRow("two keys in one poll") << "keydown a keydown b sleep 0.2 keyup a keyup b" << 2 << 0;
        QTest::newRow("three presses of one key")
            << "keydown c sleep 0.2 keyup c sleep 0.2 keydown c sleep 0.2 keyup c sleep 0.2 keydown c sleep 0.2 keyup c"
            << 3 << 0;
        QTest::newRow("shift is a key, not a click") << "keydown shift sleep 0.2 keyup shift" << 1 << 0;
        QTest::newRow("left and right in one poll")
            << "mousedown 1 mousedown 3 sleep 0.2 mouseup 1 mouseup 3" << 0 << 1;
        QTest::newRow("two clicks")
            << "mousedown 1 sleep 0.2 mouseup 1 sleep 0.2 mousedown 2 sleep 0.2 mouseup 2" << 0 << 2;
        QTest::newRow("wheel counts nothing")
            << "mousedown 4 sleep 0.2 mouseup 4 sleep 0.2 mousedown 5 sleep 0.2 mouseup 5" << 0 << 0;
    }
    void countsKeysAndClicks()
    {
        QFETCH(QString, input);
        QFETCH(int, hits);
        QFETCH(int, clicks);
        LogCapture log;
        QSignalSpy started(m_monitor.get(), &CAbstractInputActivityMonitor::monitoringStarted);
        m_monitor->startMonitoring(true, true);
        QVERIFY(m_monitor->isMonitoring());
        QVERIFY(m_monitor->isValid());
        QCOMPARE(started.count(), 1);
        QCOMPARE(log.count(QStringLiteral("Started monitoring keyboard and mouse for clicks. Keyboard hits 0, mouse hits 0")), 1);
        QVERIFY(!m_monitor->lastActivityTime().isValid());

        const QDateTime before = QDateTime::currentDateTime();
        QVERIFY(xdotool(input.split(QLatin1Char(' '))));
        QTRY_VERIFY_WITH_TIMEOUT(m_monitor->keyboardHits() >= hits && m_monitor->mouseClicks() >= clicks, 10000);
        QVERIFY(pollsCaughtUp(*m_monitor));
        QCOMPARE(m_monitor->keyboardHits(), qint64(hits));
        QCOMPARE(m_monitor->mouseClicks(), qint64(clicks));
        if (hits + clicks > 0) {
            QVERIFY(m_monitor->lastActivityTime() >= before.addMSecs(-5));
            QVERIFY(m_monitor->lastInputTime() >= m_monitor->lastActivityTime());
        } else {
            QVERIFY(!m_monitor->lastActivityTime().isValid());
        }

        QSignalSpy stopped(m_monitor.get(), &CAbstractInputActivityMonitor::monitoringStopped);
        m_monitor->stopMonitoring();
        QCOMPARE(stopped.count(), 1);
        QVERIFY(!m_monitor->isMonitoring());
        QCOMPARE(log.count(QStringLiteral("Stopped input monitoring for clicks. Keyboard hits %1, mouse hits %2")
                               .arg(hits)
                               .arg(clicks)),
                 1);
        // The counters keep their values, and nothing is counted any more: no
        // poll runs while a key goes down and up.
        const quint64 polls = m_monitor->pollCount();
        QVERIFY(xdotool(words("keydown d sleep 0.2 keyup d")));
        QCOMPARE(m_monitor->pollCount(), polls);
        QCOMPARE(m_monitor->keyboardHits(), qint64(hits));
    }

    void keyHeldAtTheStartIsNotCounted()
    {
        QVERIFY(xdotool(words("keydown e")));
        m_monitor->startMonitoring(true, false);
        QVERIFY(pollsCaughtUp(*m_monitor));
        QVERIFY(xdotool(words("keyup e")));
        QVERIFY(pollsCaughtUp(*m_monitor));
        QCOMPARE(m_monitor->keyboardHits(), qint64(0));
        QVERIFY(xdotool(words("keydown f sleep 0.2 keyup f")));
        QTRY_COMPARE_WITH_TIMEOUT(m_monitor->keyboardHits(), qint64(1), 10000);
    }

    void startWithoutKeyboardOrMouseDoesNothing()
    {
        LogCapture log;
        QSignalSpy started(m_monitor.get(), &CAbstractInputActivityMonitor::monitoringStarted);
        m_monitor->startMonitoring(false, false);
        QVERIFY(!m_monitor->isMonitoring());
        QVERIFY(started.isEmpty());
        QVERIFY(log.texts().isEmpty());
        QVERIFY(xdotool(words("keydown g sleep 0.2 keyup g")));
        QCOMPARE(m_monitor->pollCount(), quint64(0));
        QCOMPARE(m_monitor->keyboardHits(), qint64(0));

        // A second start while monitoring changes nothing, whatever its flags.
        m_monitor->startMonitoring(false, true);
        m_monitor->startMonitoring(true, true);
        QVERIFY(m_monitor->isMouseTracked());
        QVERIFY(!m_monitor->isKeyboardTracked());
        QCOMPARE(started.count(), 1);
    }

    void settingChangeRestartsWithoutResetWhileRequested()
    {
        LogCapture log;
        // Not requested yet: the change is ignored.
        m_settings->setting(TrackMouseClicks)->setValue(true);
        QVERIFY(!m_monitor->isMonitoring());
        m_monitor->setMonitoringRequested(true);
        m_monitor->startMonitoring(false, true);
        QVERIFY(xdotool(words("keydown h sleep 0.2 keyup h mousedown 1 sleep 0.2 mouseup 1")));
        QTRY_VERIFY_WITH_TIMEOUT(m_monitor->keyboardHits() == 1 && m_monitor->mouseClicks() == 1, 10000);
        log.clear();

        m_settings->setting(TrackKeyboardHits)->setValue(true);
        QVERIFY(m_monitor->isMonitoring());
        QVERIFY(m_monitor->isKeyboardTracked());
        QVERIFY(m_monitor->isMouseTracked());
        // Stopped and started again, the counters carried on.
        QCOMPARE(log.count(QStringLiteral("Stopped input monitoring for clicks. Keyboard hits 1, mouse hits 1")), 1);
        QCOMPARE(log.count(
                     QStringLiteral("Started monitoring keyboard and mouse for clicks. Keyboard hits 1, mouse hits 1")),
                 1);
        QVERIFY(xdotool(words("keydown i sleep 0.2 keyup i")));
        QTRY_COMPARE_WITH_TIMEOUT(m_monitor->keyboardHits(), qint64(2), 10000);

        // Not requested (tracking stopped): a change is ignored.
        m_monitor->setMonitoringRequested(false);
        log.clear();
        m_settings->setting(TrackMouseClicks)->setValue(false);
        QVERIFY(m_monitor->isMouseTracked());
        QCOMPARE(log.texts().filter(QStringLiteral("monitoring")), QStringList());
    }

    void idleTimeComesFromTheDesktop()
    {
        QVERIFY(m_monitor->isSystemIdleTimeSupported());
        QVERIFY(xdotool(words("mousemove 10 10 mousemove 20 20")));
        QTRY_VERIFY_WITH_TIMEOUT(m_monitor->systemIdleTime() >= 1000, 10000);
        QVERIFY(m_monitor->idleTime() >= 1000 - 50);
        // Measured from before the move, so that however long the move takes
        // the desktop's idle time since it is shorter; the desktop's clock
        // counts in steps of a few milliseconds.
        constexpr qint64 kDesktopClockStep = 50;
        QElapsedTimer sinceMove;
        sinceMove.start();
        const QDateTime beforeMove = QDateTime::currentDateTime();
        QVERIFY(xdotool(words("mousemove 30 30")));
        const qint64 idle = m_monitor->systemIdleTime();
        QVERIFY2(idle <= sinceMove.elapsed() + kDesktopClockStep, qPrintable(QString::number(idle)));
        // No counted input yet: the last input time is the desktop's, the move's.
        const QDateTime last = m_monitor->lastInputTime();
        QVERIFY2(last >= beforeMove.addMSecs(-kDesktopClockStep) && last <= QDateTime::currentDateTime(),
                 qPrintable(last.toString(Qt::ISODateWithMs)));
    }
};

QTEST_GUILESS_MAIN(TestInputActivityMonitor)
#include "test_input_activity_monitor.moc"

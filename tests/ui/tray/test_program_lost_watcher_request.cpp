// The real program on a bus whose status notifier watcher is up, with the
// indicator library's first request for the watcher lost (the preloaded
// LostWatcherRequestShim.c drops it, as GLib drops one made before the bus
// connection is ready on a busy start): the tray icon registers anyway, once,
// its menu answers, and the program quits in order.
#include "support/CProgramRunner.h"
#include "support/FakeStatusNotifierWatcher.h"

#include <QTest>

#include <csignal>

using PN::Test::CProgramRunner;
using PN::Test::DBusMenuEntry;
using PN::Test::FakeStatusNotifierWatcher;

class TestProgramLostWatcherRequest : public QObject
{
    Q_OBJECT

private slots:
    void iconRegistersOnce()
    {
        FakeStatusNotifierWatcher watcher;
        QVERIFY(watcher.start());
        CProgramRunner runner;
        // No server answers: the program starts signed out, with its tray icon.
        runner.setEnvironment(QStringLiteral("PN_API_SERVER_URL"), QStringLiteral("http://127.0.0.1:9"));
        runner.setEnvironment(QStringLiteral("PN_DISABLE_BREAKPAD"), QStringLiteral("1"));
        runner.setEnvironment(QStringLiteral("LD_PRELOAD"), QStringLiteral(PN_LOST_WATCHER_REQUEST_SHIM));
        QVERIFY(runner.start({}));

        QVERIFY(watcher.waitForItem(60000));
        QVERIFY(runner.waitForLog("the program registers it itself", 20000));
        QVERIFY(runner.waitForLog("by the program (attempt 1)", 20000));
        QTRY_VERIFY_WITH_TIMEOUT(watcher.menu().value_or(QList<DBusMenuEntry>()).size() >= 19, 20000);
        QCOMPARE(watcher.registrations(), 1);

        runner.sendSignal(SIGTERM);
        const auto result = runner.finish(30000);
        QVERIFY(result.finished && !result.crashed);
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.logText.count("by the program (attempt"), 1);
    }
};

QTEST_GUILESS_MAIN(TestProgramLostWatcherRequest)
#include "test_program_lost_watcher_request.moc"

// The real program against the fake API server: the start-up report, the
// choice of crash reporter, the refusal of an invalid API URL, and the orderly
// shut-down on SIGTERM, SIGINT and SIGHUP.
#include "support/CProgramRunner.h"
#include "support/FakeApiBackend.h"
#include "support/FakeApiServer.h"
#include "support/FakeCrashEndpoint.h"

#include <QElapsedTimer>
#include <QTest>

#include <csignal>

using PN::Test::CProgramRunner;
using PN::Test::FakeApiBackend;
using PN::Test::FakeApiServer;
using PN::Test::SProgramResult;

namespace {

const QByteArray kLoopRunning = "Event loop running";

// The position after the last needle when every needle follows the one before
// it in text; -1 (and the missing needle) otherwise.
qsizetype findInOrder(const QByteArray& text, const QList<QByteArray>& needles, QByteArray* missing = nullptr)
{
    qsizetype from = 0;
    for (const QByteArray& needle : needles) {
        const qsizetype at = text.indexOf(needle, from);
        if (at < 0) {
            if (missing)
                *missing = needle;
            return -1;
        }
        from = at + needle.size();
    }
    return from;
}

QString withCredentials(const QUrl& url, const QString& user, const QString& password)
{
    QUrl copy = url;
    copy.setUserName(user);
    copy.setPassword(password);
    return copy.toString();
}

} // namespace

class TestProgramRun : public QObject
{
    Q_OBJECT

private:
    FakeApiServer m_server;
    std::unique_ptr<FakeApiBackend> m_backend;

    void prepare(CProgramRunner& runner)
    {
        runner.setEnvironment(QStringLiteral("PN_API_SERVER_URL"), m_server.url().toString());
        runner.setEnvironment(QStringLiteral("PN_BREAKPAD_URL"), QStringLiteral("http://127.0.0.1:9/api/1/minidump/"));
    }

    // Starts the program with this disposition of SIGHUP, which it inherits:
    // SIG_DFL as from a terminal, SIG_IGN as from nohup (kept by the program).
    static bool startWithHangUp(CProgramRunner& runner, sighandler_t disposition)
    {
        const sighandler_t previous = ::signal(SIGHUP, disposition);
        if (previous == SIG_ERR)
            return false;
        const bool started = runner.start({});
        ::signal(SIGHUP, previous);
        return started;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_server.start());
        m_backend = std::make_unique<FakeApiBackend>(&m_server);
    }

    void startupReport()
    {
        CProgramRunner runner;
        prepare(runner);
        const QString apiUrl = withCredentials(m_server.url(), QStringLiteral("ann"), QStringLiteral("api-pw-1"));
        runner.setEnvironment(QStringLiteral("PN_API_SERVER_URL"), apiUrl);
        runner.setEnvironment(QStringLiteral("PN_BREAKPAD_URL"),
                              QStringLiteral("http://bob:crash-pw-2@127.0.0.1:9/api/42/minidump/?sentry_key=0123456789abcdef0123456789abcdef&x=1"));
        runner.setEnvironment(QStringLiteral("PN_SPARKLE_APPCAST_URL"), QStringLiteral("http://cy:cast-pw-3@127.0.0.1:9/appcast.xml"));
        runner.setEnvironment(QStringLiteral("PN_SEGMENT_AUTH_KEY"), QStringLiteral("segment-key-4"));
        runner.setEnvironment(QStringLiteral("PN_DISABLE_SENDING_SETTINGS"), QStringLiteral("1"));
        QVERIFY(runner.start({QStringLiteral("--no-such-option")}));
        QVERIFY(runner.waitForLog(kLoopRunning));
        // The browser probes do not hold up the start: their entry follows.
        QVERIFY(runner.waitForLog("[Info] Default browser info:"));
        runner.sendSignal(SIGTERM);
        const SProgramResult result = runner.finish(10000);
        QVERIFY(result.finished);
        QCOMPARE(result.exitCode, 0);

        const QByteArray& log = result.logText;
        QVERIFY(log.indexOf("[Info] Default browser info:") > log.indexOf("[Info] Log started"));
        QByteArray missing;
        const QString port = QString::number(m_server.port());
        const QList<QByteArray> report = {
            "[Info] Log started",
            "[Info] Pendulo 1.7.7 (build 7583) [production]",
            "[Info] Qt version: " + QByteArray(qVersion()),
            "[Info] OS: ",
            "[Info] Application executable: " + CProgramRunner::defaultProgramPath().toUtf8(),
            "[Info] Command-line arguments: --no-such-option",
            "[Warning] Error parsing command-line arguments. The reason: ",
            "[Info] Number of screens: ",
            "[Info] Available memory: ",
            "[Info] Primary disk report:",
            "Is read-only: ",
            "Total free space: ",
            "[Info] Environment variables:",
            "PN_DISABLE_SENDING_SETTINGS: 1",
            "PN_API_SERVER_URL: http://127.0.0.1:" + port.toUtf8() + "/",
            "PN_BREAKPAD_URL: http://127.0.0.1:9/api/42/minidump/?sentry_key=********&x=1",
            "PN_SPARKLE_APPCAST_URL: http://127.0.0.1:9/appcast.xml",
            "PN_SEGMENT_AUTH_KEY: ********",
            "[Info] Log file: " + runner.logFilePath().toUtf8(),
            "[Info] Previous log file: " + runner.logFilePath().toUtf8() + ".old",
            "[Info] Settings file: " + runner.configDir().toUtf8() + "/Pendulo/settings.ini",
            "[Info] Minidump directory: ",
            "[Info] Local storage directory: " + runner.dataDir().toUtf8() + "/Pendulo",
            "[Info] Breakpad processor URL: http://127.0.0.1:9/api/42/minidump/?sentry_key=********&x=1",
            "[Info] API Server URL: http://127.0.0.1:" + port.toUtf8() + "/",
            "[Info] Sparkle Appcast URL: http://127.0.0.1:9/appcast.xml",
            kLoopRunning,
        };
        QVERIFY2(findInOrder(log, report, &missing) >= 0, (missing + "\n--- log:\n" + log).constData());
        for (const QByteArray secret : {"api-pw-1", "crash-pw-2", "cast-pw-3", "segment-key-4", "0123456789abcdef0123"})
            QVERIFY2(!log.contains(secret) && !result.standardOutput.contains(secret), secret.constData());
    }

    // The console from a level up (scripts/run shows warnings and errors); the log file keeps everything.
    void consoleLogLevel_data()
    {
        QTest::addColumn<QString>("level");
        QTest::addColumn<bool>("infoOnConsole");
        QTest::addColumn<QByteArray>("consoleWarning");
        QTest::newRow("unset") << QString() << true << QByteArray();
        QTest::newRow("warnings") << QStringLiteral("4") << false << QByteArray();
        QTest::newRow("invalid")
            << QStringLiteral("loud") << true
            << QByteArray("Ignoring PN_CONSOLE_LOG_LEVEL 'loud': the level must be a number from 1 to 8");
    }

    void consoleLogLevel()
    {
        QFETCH(QString, level);
        QFETCH(bool, infoOnConsole);
        QFETCH(QByteArray, consoleWarning);
        CProgramRunner runner;
        prepare(runner);
        if (!level.isEmpty())
            runner.setEnvironment(QStringLiteral("PN_CONSOLE_LOG_LEVEL"), level);
        // A rejected option: a warning of the start-up, for every level.
        QVERIFY(runner.start({QStringLiteral("--no-such-option")}));
        // A loaded machine can take long to start the program.
        QVERIFY(runner.waitForLog(kLoopRunning, 60000));
        runner.sendSignal(SIGTERM);
        const SProgramResult result = runner.finish(10000);
        QCOMPARE(result.exitCode, 0);
        const QByteArray console = result.standardOutput + result.standardError;
        QCOMPARE(console.contains("[INFO] Log started"), infoOnConsole);
        // Read before the log is set up: the settings report.
        QCOMPARE(console.contains("[INFO] "), infoOnConsole);
        QVERIFY2(console.contains("[WARNING] Error parsing command-line arguments"), console.constData());
        QVERIFY(console.contains(consoleWarning));
        QVERIFY(result.logText.contains("[Info] Log started"));
        QVERIFY(result.logText.contains(kLoopRunning));
    }

    void shutDownOnSignal_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }

    void shutDownOnSignal()
    {
        QFETCH(int, signalNumber);
        CProgramRunner runner;
        prepare(runner);
        m_server.clearRequests();
        QVERIFY(startWithHangUp(runner, SIG_DFL));
        QVERIFY(runner.waitForLog(kLoopRunning));
        QVERIFY(m_server.waitForRequests("GET", QStringLiteral("/ping"), 1, 10000));
        QVERIFY(runner.waitForLog("Application is online"));

        runner.sendSignal(signalNumber);
        const SProgramResult result = runner.finish(3000);
        QVERIFY2(result.finished, "the shut-down took longer than 3000 ms");
        QVERIFY(!result.crashed);
        QCOMPARE(result.exitCode, 0);
        QByteArray missing;
        const qsizetype end = findInOrder(result.logText,
                                          {kLoopRunning, "Signal " + QByteArray::number(signalNumber) + " received, quitting",
                                           "[Info] The application is about to quit", "[Info] All done"},
                                          &missing);
        QVERIFY2(end >= 0, (missing + "\n--- log:\n" + result.logText).constData());
        QVERIFY(result.logText.endsWith('\n'));
        QCOMPARE(result.logText.count("The application is about to quit"), 1);
    }

    // Once the quit is done, what is left of the exit (the application
    // object's destructor, static destructors, exit handlers) finishes an
    // exit already decided: a termination signal then, as when a session
    // ends with SIGTERM and SIGHUP, must not turn it into a death by signal.
    void signalAtTheEndOfTheExit_data()
    {
        shutDownOnSignal_data();
    }

    void signalAtTheEndOfTheExit()
    {
        QFETCH(int, signalNumber);
        CProgramRunner runner;
        prepare(runner);
        runner.setEnvironment(QStringLiteral("LD_PRELOAD"), QStringLiteral(PN_EXIT_SIGNAL_SHIM));
        runner.setEnvironment(QStringLiteral("PN_TEST_SIGNALS_AT_EXIT"), QString::number(signalNumber));
        QVERIFY(startWithHangUp(runner, SIG_DFL));
        QVERIFY(runner.waitForLog(kLoopRunning));
        runner.sendSignal(SIGTERM);
        const SProgramResult result = runner.finish(3000);
        QVERIFY(result.finished);
        QVERIFY2(!result.crashed, result.standardError.right(2000).constData());
        QCOMPARE(result.exitCode, 0);
        // The signal was raised, at the very end.
        QVERIFY2(result.standardError.contains("Signal " + QByteArray::number(signalNumber)
                                               + " raised at the end of the exit, the process went on"),
                 result.standardError.right(2000).constData());
    }

    // Started with hang-ups ignored (nohup), the program is meant to outlive
    // its terminal: they stay ignored, and SIGTERM quits it as before.
    void hangUpIgnoredAtStart()
    {
        CProgramRunner runner;
        prepare(runner);
        QVERIFY(startWithHangUp(runner, SIG_IGN));
        QVERIFY(runner.waitForLog(kLoopRunning));
        // An ignored signal is discarded when it is sent.
        runner.sendSignal(SIGHUP);
        runner.sendSignal(SIGTERM);
        const SProgramResult result = runner.finish(3000);
        QVERIFY(result.finished);
        QVERIFY(!result.crashed);
        QCOMPARE(result.exitCode, 0);
        QVERIFY2(result.logText.contains("SIGHUP was ignored when the program started and stays ignored"),
                 result.logText.constData());
        QVERIFY(!result.logText.contains("Signal 1 received"));
        QVERIFY(result.logText.contains("Signal 15 received, quitting"));
    }

    void crashReporterChoice_data()
    {
        QTest::addColumn<QString>("disableBreakpad");
        QTest::addColumn<QByteArray>("reportedUrl");
        QTest::newRow("YES") << QStringLiteral("YES") << QByteArray("<mock reporter URL>");
        QTest::newRow("yes") << QStringLiteral("yes") << QByteArray("<mock reporter URL>");
        QTest::newRow("true") << QStringLiteral("true") << QByteArray("http://127.0.0.1:9/api/1/minidump/");
        QTest::newRow("1") << QStringLiteral("1") << QByteArray("http://127.0.0.1:9/api/1/minidump/");
    }

    void crashReporterChoice()
    {
        QFETCH(QString, disableBreakpad);
        QFETCH(QByteArray, reportedUrl);
        CProgramRunner runner;
        prepare(runner);
        runner.setEnvironment(QStringLiteral("PN_DISABLE_BREAKPAD"), disableBreakpad);
        QVERIFY(runner.start({}));
        QVERIFY(runner.waitForLog(kLoopRunning));
        runner.sendSignal(SIGTERM);
        const SProgramResult result = runner.finish(10000);
        QCOMPARE(result.exitCode, 0);
        QVERIFY2(result.logText.contains("[Info] Breakpad processor URL: " + reportedUrl + "\n"), result.logText.constData());
        QVERIFY(result.logText.contains("PN_DISABLE_BREAKPAD: " + disableBreakpad.toUtf8()));
    }

    void invalidApiUrlEndsTheStart_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("variable");
        QTest::addColumn<QByteArray>("shown");
        QTest::newRow("empty variable") << QStringList() << QString() << QByteArray("");
        // The refusal shows the value as given, without credentials.
        QTest::newRow("invalid option beats a valid variable")
            << QStringList{QStringLiteral("--server-endpoint"), QStringLiteral("http://[::1")} << m_server.url().toString()
            << QByteArray("http://[::1");
        // Only an absolute http or https URL with a host.
        QTest::newRow("not a URL") << QStringList() << QStringLiteral("not a url") << QByteArray("not a url");
        QTest::newRow("no scheme") << QStringList() << QStringLiteral("localhost:8080") << QByteArray("localhost:8080");
        QTest::newRow("ftp") << QStringList() << QStringLiteral("ftp://files.example/api") << QByteArray("ftp://files.example/api");
        QTest::newRow("no host") << QStringList() << QStringLiteral("http:///api") << QByteArray("http:///api");
        QTest::newRow("credentials") << QStringList() << QStringLiteral("ftp://user:secret@files.example/")
                                     << QByteArray("ftp://files.example/");
    }

    void invalidApiUrlEndsTheStart()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, variable);
        QFETCH(QByteArray, shown);
        CProgramRunner runner;
        prepare(runner);
        runner.setEnvironment(QStringLiteral("PN_API_SERVER_URL"), variable);
        const SProgramResult result = runner.run(arguments, 20000);
        QVERIFY(result.finished);
        QCOMPARE(result.exitCode, 1);
        QVERIFY2(result.logText.contains("[Fatal] Invalid API server URL set: " + shown + ". Aborting.\n"),
                 result.logText.constData());
        QVERIFY(!result.logText.contains(kLoopRunning));
        QVERIFY(!result.logText.contains("The application is about to quit"));
    }
};

QTEST_GUILESS_MAIN(TestProgramRun)
#include "test_program_run.moc"

// The program runner: private environment, collected output, exit code, log
// file and time-outs, with a shell and with the built program itself.
#include "support/CProgramRunner.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <csignal>

using namespace PN::Test;

// Most tests hand the runner a small shell script, whose output, exit code and log text are known
// in advance, and compare them with the SProgramResult that run() or finish() returns. A
// CProgramRunner is local to its test, so every test has its own private directories.
class TestProgramRunner : public QObject
{
    Q_OBJECT

private slots:
    void environmentIsPrivate();
    void collectsOutputExitCodeAndLog();
    void waitEndsWithTheProgram();
    void killsAfterTimeOut();
    void signalEndsTheProgram();
    void missingProgramDoesNotStart();
    void runsThePenduloBinary();
    void failedTestShowsHowItsProgramEnded_data();
    void failedTestShowsHowItsProgramEnded();
};

void TestProgramRunner::environmentIsPrivate()
{
    // Set in the test's own environment before the runner exists, to show that such a setting does
    // not get through to the program. It is removed at the end of the test so that later ones
    // start without it.
    qputenv("PN_API_SERVER_URL", "http://leaked.example/");
    CProgramRunner runner(QStringLiteral("/bin/sh"));
    const QProcessEnvironment env = runner.environment();

    const QString root = runner.rootDir();
    QVERIFY(QFileInfo(root).isDir());
    QCOMPARE(env.value(QStringLiteral("HOME")), runner.homeDir());
    QCOMPARE(env.value(QStringLiteral("XDG_CONFIG_HOME")), runner.configDir());
    QCOMPARE(env.value(QStringLiteral("XDG_DATA_HOME")), runner.dataDir());
    QCOMPARE(env.value(QStringLiteral("TMPDIR")), runner.tempDir());
    QCOMPARE(env.value(QStringLiteral("NO_AT_BRIDGE")), QStringLiteral("1"));
    QCOMPARE(env.value(QStringLiteral("PATH")), qEnvironmentVariable("PATH"));
    QCOMPARE(env.value(QStringLiteral("DISPLAY")), qEnvironmentVariable("DISPLAY"));
    QVERIFY(!env.contains(QStringLiteral("PN_API_SERVER_URL")));
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR",
                             "TMPDIR"}) {
        // Each directory must lie below the root and already exist. The added slash keeps a
        // neighbour such as /tmp/ab from passing for a root of /tmp/a.
        const QString dir = env.value(QString::fromLatin1(name));
        QVERIFY2(dir.startsWith(root + QLatin1Char('/')), name);
        QVERIFY2(QFileInfo(dir).isDir(), name);
    }
    // Keeps just the group and other bits, which must all be clear: mode 0700 passes, 0750 does
    // not.
    QCOMPARE(QFileInfo(env.value(QStringLiteral("XDG_RUNTIME_DIR"))).permissions()
                 & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                    | QFileDevice::WriteOther | QFileDevice::ExeOther),
             QFileDevice::Permissions());
    QCOMPARE(runner.logFilePath(), runner.dataDir() + QStringLiteral("/Pendulo/application.log"));

    runner.setEnvironment(QStringLiteral("PN_TRACKING_INTERVAL"), QStringLiteral("5"));
    runner.unsetEnvironment(QStringLiteral("NO_AT_BRIDGE"));
    // The shell form ${NAME-unset} prints "unset" only for a variable that does not exist. An
    // empty value would print nothing, so removed and emptied variables can be told apart.
    const SProgramResult result =
        runner.run({QStringLiteral("-c"),
                    QStringLiteral("echo \"$HOME|$PN_TRACKING_INTERVAL|${NO_AT_BRIDGE-unset}|${PN_API_SERVER_URL-unset}\"")});
    QVERIFY(result.finished);
    QCOMPARE(result.standardOutput, (runner.homeDir() + QStringLiteral("|5|unset|unset\n")).toUtf8());
    qunsetenv("PN_API_SERVER_URL");
}

void TestProgramRunner::collectsOutputExitCodeAndLog()
{
    CProgramRunner runner(QStringLiteral("/bin/sh"));
    // One script fills every field of the result. The pwd in it shows that the program starts in
    // the private home directory, and exit code 3 cannot be mistaken for a success or a common
    // failure.
    const SProgramResult result = runner.run(
        {QStringLiteral("-c"), QStringLiteral("mkdir -p \"$XDG_DATA_HOME/Pendulo\" && echo 'log line' > "
                                              "\"$XDG_DATA_HOME/Pendulo/application.log\"; "
                                              "echo out; echo err >&2; pwd; exit 3")});
    QVERIFY(result.started);
    QVERIFY(result.finished);
    QVERIFY(!result.crashed);
    QCOMPARE(result.exitCode, 3);
    QCOMPARE(result.standardOutput, (QStringLiteral("out\n") + runner.homeDir() + QStringLiteral("\n")).toUtf8());
    QCOMPARE(result.standardError, QByteArray("err\n"));
    QCOMPARE(result.logText, QByteArray("log line\n"));

    // Asynchronous use: wait for output and log while the program runs.
    QVERIFY(runner.start({QStringLiteral("-c"),
                          QStringLiteral("echo ready; echo 'second run' >> \"$XDG_DATA_HOME/Pendulo/application.log\"; "
                                         "read line; echo done")}));
    QVERIFY(runner.processId() > 0);
    QVERIFY(runner.waitForOutput("ready", 10000));
    QVERIFY(runner.waitForLog("second run", 10000));
    // The program is still alive, blocked in its read, so this wait can end only by its time-out.
    QVERIFY(!runner.waitForLog("never written", 100));
    // Gives the read an end of input; the script goes on to print "done" and exits with 0. Without
    // it finish() would have to wait for a program that waits for input.
    runner.process()->closeWriteChannel();
    const SProgramResult second = runner.finish(10000);
    QVERIFY(second.finished);
    QCOMPARE(second.exitCode, 0);
    // What waitForOutput() has already looked at is still part of the result.
    QCOMPARE(second.standardOutput, QByteArray("ready\ndone\n"));
    QCOMPARE(second.logText, QByteArray("log line\nsecond run\n"));
}

// A program that ended writes no more: a wait for what it never wrote ends
// with it (a wait to its time-out would run into the test's own time-out),
// and what it wrote just before its end is still found.
void TestProgramRunner::waitEndsWithTheProgram()
{
    // Ten minutes, in milliseconds. Qt Test by default ends a test function after five, so a wait
    // that ignored the program's end could not pass.
    constexpr int kLongerThanTheTest = 600000;
    CProgramRunner runner(QStringLiteral("/bin/sh"));
    QVERIFY(runner.start({QStringLiteral("-c"),
                          QStringLiteral("mkdir -p \"$XDG_DATA_HOME/Pendulo\" && echo 'last words' > "
                                         "\"$XDG_DATA_HOME/Pendulo/application.log\"; echo bye; exit 4")}));
    // Makes sure the program is over before the waits begin, so they have to work from what it
    // left behind.
    QVERIFY(QTest::qWaitFor([&] { return runner.process()->state() == QProcess::NotRunning; }, 10000));
    QVERIFY(runner.waitForLog("last words", kLongerThanTheTest));
    QVERIFY(runner.waitForOutput("bye", kLongerThanTheTest));
    QVERIFY(!runner.waitForLog("never written", kLongerThanTheTest));
    QVERIFY(!runner.waitForOutput("never written", kLongerThanTheTest));
    QCOMPARE(runner.finish(10000).exitCode, 4);
}

void TestProgramRunner::killsAfterTimeOut()
{
    CProgramRunner runner(QStringLiteral("/bin/sleep"));
    // The program would sleep for 30 s and gets 300 ms. It counts as started but not finished, and
    // as crashed, because QProcess reports the end by a kill as a crash.
    const SProgramResult result = runner.run({QStringLiteral("30")}, 300);
    QVERIFY(result.started);
    QVERIFY(!result.finished);
    QVERIFY(result.crashed);
    QCOMPARE(runner.process()->state(), QProcess::NotRunning);
}

void TestProgramRunner::signalEndsTheProgram()
{
    CProgramRunner runner(QStringLiteral("/bin/sh"));
    // The shell runs a trap once its current command has ended, so the short sleeps let it answer
    // the signal within about 50 ms.
    QVERIFY(runner.start({QStringLiteral("-c"), QStringLiteral("trap 'echo bye; exit 5' TERM; echo up; "
                                                               "while :; do sleep 0.05; done")}));
    // "up" is printed after the trap is set. A signal sent before that would end the shell at
    // once, with neither "bye" nor exit code 5.
    QVERIFY(runner.waitForOutput("up", 10000));
    runner.sendSignal(SIGTERM);
    const SProgramResult result = runner.finish(10000);
    QVERIFY(result.finished);
    QVERIFY(!result.crashed);
    QCOMPARE(result.exitCode, 5);
    QCOMPARE(result.standardOutput, QByteArray("up\nbye\n"));
}

void TestProgramRunner::missingProgramDoesNotStart()
{
    CProgramRunner runner(QStringLiteral("/nonexistent/pendulo"));
    const SProgramResult result = runner.run({}, 1000);
    QVERIFY(!result.started);
    QVERIFY(!result.finished);
    // No program ran that could have written this; the runner reports the failed start here.
    QVERIFY(!result.standardError.isEmpty());

    // The same through start() and finish(): no exit code is made up for it.
    QVERIFY(!runner.start({}));
    const SProgramResult finished = runner.finish(1000);
    QVERIFY(!finished.started);
    QVERIFY(!finished.finished);
    // A 0 here would read as success.
    QCOMPARE(finished.exitCode, -1);
}

void TestProgramRunner::runsThePenduloBinary()
{
    const QString program = CProgramRunner::defaultProgramPath();
    QVERIFY2(QFileInfo(program).isExecutable(), qPrintable(program));
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("No X display for the program");

    CProgramRunner runner;
    QVERIFY(runner.start({QStringLiteral("--version")}));
    // Two outcomes are accepted: the program prints its version and ends, or it keeps running.
    // Five seconds decide which of the two branches is checked.
    const bool endedByItself =
        QTest::qWaitFor([&] { return runner.process()->state() == QProcess::NotRunning; }, 5000);
    if (endedByItself) {
        const SProgramResult result = runner.finish(1000);
        if (result.standardOutput.contains("Pendulo version")) {
            QVERIFY(!result.crashed);
            QCOMPARE(result.exitCode, 0);
            return;
        }
        qWarning() << "The program ended without printing its version:" << result.exitCode << result.standardError;
        // Started again without arguments, so the check of a running program below has one to work
        // with.
        QVERIFY(runner.start({}));
    }

    // A program that keeps running: it must still run in its private environment, then end on SIGTERM.
    QTest::qWait(500);
    // The half second before this gives a program that fails while starting the time to do so.
    QCOMPARE(runner.process()->state(), QProcess::Running);
    runner.sendSignal(SIGTERM);
    const SProgramResult result = runner.finish(15000);
    QVERIFY(result.started);
    QVERIFY2(result.finished, result.standardError.constData());
    // Being ended by the signal and closing down normally with 0 both count. A normal exit with
    // another code fails, and so does a program that is still running after 15 s.
    QVERIFY2(result.crashed || result.exitCode == 0, result.standardError.constData());
}

// Run as a child of this test with PN_TEST_RUNNER_CHILD set, the case is a test
// whose program writes to stderr and the log and exits with 1; the child test
// expects the status of its row. Only a failed child shows how its program ended.
void TestProgramRunner::failedTestShowsHowItsProgramEnded_data()
{
    QTest::addColumn<int>("expectedExitCode");
    QTest::addColumn<bool>("shown");
    // The program exits with 1. Expecting 0 makes the child test fail, so the report must be
    // shown; expecting 1 lets it pass, and the output must stay free of it.
    QTest::newRow("unexpected status") << 0 << true;
    QTest::newRow("expected status") << 1 << false;
}

void TestProgramRunner::failedTestShowsHowItsProgramEnded()
{
    QFETCH(int, expectedExitCode);
    QFETCH(bool, shown);
    const QByteArray row = QTest::currentDataTag();
    // The variable holds the name of a row, so this branch runs in the child and just for the row
    // it was started for.
    if (qEnvironmentVariable("PN_TEST_RUNNER_CHILD") == QString::fromUtf8(row)) {
        CProgramRunner runner(QStringLiteral("/bin/sh"));
        const SProgramResult result = runner.run(
            {QStringLiteral("-c"), QStringLiteral("mkdir -p \"$XDG_DATA_HOME/Pendulo\" && echo 'the last log line' > "
                                                  "\"$XDG_DATA_HOME/Pendulo/application.log\"; "
                                                  "echo 'SUMMARY: 80 byte(s) leaked' >&2; exit 1")});
        // A failed comparison returns from the function, so the runner is destroyed when the test
        // is already marked as failed.
        QCOMPARE(result.exitCode, expectedExitCode);
        return;
    }
    // A child must not start children of its own for a row that is not its own.
    if (qEnvironmentVariableIsSet("PN_TEST_RUNNER_CHILD"))
        return;

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PN_TEST_RUNNER_CHILD"), QString::fromUtf8(row));
    child.setProcessEnvironment(environment);
    // Puts standard output and standard error into one stream, so readAll() finds the report
    // whichever of them it was written to.
    child.setProcessChannelMode(QProcess::MergedChannels);
    // Starts this same test executable with function:row as its argument, which makes Qt Test run
    // that single row. The space in the row name is harmless, as the list passes it as one
    // argument.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("failedTestShowsHowItsProgramEnded:") + QString::fromUtf8(row)});
    QVERIFY(child.waitForFinished(30000));
    const QByteArray output = child.readAll();
    // A Qt Test program exits with a code other than 0 when a test fails, so this checks that the
    // child failed in exactly the row where it should.
    QVERIFY2((child.exitCode() != 0) == shown, output.constData());
    // The exit code 1 in this text is that of the shell script, not of the child test.
    QCOMPARE(output.contains("its program ended, exit code 1, normal exit"), shown);
    QCOMPARE(output.contains("SUMMARY: 80 byte(s) leaked"), shown);
    QCOMPARE(output.contains("the last log line"), shown);
}

QTEST_GUILESS_MAIN(TestProgramRunner)
#include "test_program_runner.moc"

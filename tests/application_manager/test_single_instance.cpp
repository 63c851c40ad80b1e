// One instance per user, with the real program: two runners share one home,
// runtime directory and session bus, so each start sees the others.
#include "support/CProgramRunner.h"
#include "support/HeldSecretService.h"
#include "support/ProgramWindows.h"
#include "support/QuietWindow.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QSettings>
#include <QTest>

#include <csignal>
#include <memory>

using PN::Test::CProgramRunner;
using PN::Test::SProgramResult;

namespace {

// What a signed-out instance started minimized does when a start hands over.
const QByteArray kHandOverShown = "Showing login dialog";

// A sanitizer build runs the program several times slower; its run sets the factor.
int timeoutFactor()
{
    return qBound(1, qEnvironmentVariableIntValue("PN_TEST_TIMEOUT_FACTOR"), 10);
}

} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT

    std::unique_ptr<CProgramRunner> m_first;

    // A runner in the same private directories as the first one.
    std::unique_ptr<CProgramRunner> sibling() const
    {
        auto runner = std::make_unique<CProgramRunner>();
        const QProcessEnvironment env = m_first->environment();
        for (const QString& name : env.keys()) runner->setEnvironment(name, env.value(name));
        runner->setWorkingDirectory(m_first->homeDir());
        return runner;
    }

    // Each start rotates the log: the previous run's lines are in "<log>.old".
    QByteArray log() const
    {
        QByteArray text;
        for (const QString& path : {m_first->logFilePath() + QStringLiteral(".old"), m_first->logFilePath()}) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly)) text += file.readAll();
        }
        return text;
    }

    // Whether a new X client is answered within the time: not while a stopped
    // process holds a server grab, which leaves every other client waiting.
    static bool displayAnswers(int milliseconds)
    {
        QProcess probe;
        probe.start(QStringLiteral("xdotool"), {QStringLiteral("getdisplaygeometry")});
        if (!probe.waitForFinished(milliseconds)) {
            probe.kill();
            probe.waitForFinished();
            return false;
        }
        return probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
    }

    static bool isStopped(qint64 pid)
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray fields = stat.readAll();
        return fields.mid(fields.lastIndexOf(')') + 2, 1) == "T";
    }

    // Freezes the first instance as a hung one, but not in the midst of one of
    // GTK's short server grabs (it takes some while the tray icon starts, just
    // after the event loop runs): frozen there, it would hang every client of
    // the display, the second start among them, at its connection. Such a
    // stop is let go and made again; a grab that outlasts the instance's
    // running again is a fault and fails.
    QByteArray stopFirstOutsideAGrab()
    {
        for (int attempt = 0; attempt < 5; ++attempt) {
            m_first->sendSignal(SIGSTOP);
            if (!QTest::qWaitFor([this] { return isStopped(m_first->processId()); }, 10000))
                return "the first instance did not stop";
            if (displayAnswers(5000))
                return {};
            qWarning("The first instance was stopped in a server grab: let go and stopped again");
            m_first->sendSignal(SIGCONT);
            if (!QTest::qWaitFor([] { return displayAnswers(5000); }, 30000))
                return "the display stays grabbed while the first instance runs\n" + log().right(3000);
        }
        return "the first instance held a server grab at each of five stops";
    }

    static bool stillRunning(CProgramRunner& runner)
    {
        return runner.process() && runner.process()->state() == QProcess::Running;
    }

    // Empty once a start after the first one opened the log; else what became
    // of that start. A loaded machine can make a start take many times its
    // usual second or two, so the deadline is generous: it costs nothing when
    // the start is quick, and a start that ended is not waited for.
    QByteArray startNotLogged(CProgramRunner& runner) const
    {
        QProcess* process = runner.process();
        const auto logged = [this] { return log().count("Log started") == 2; };
        (void)QTest::qWaitFor([&] { return logged() || process->state() == QProcess::NotRunning; },
                              60000 * timeoutFactor());
        if (logged())
            return {};
        const QByteArray state = process->state() != QProcess::NotRunning ? QByteArray("still running")
                                 : QByteArray("ended, exit code ") + QByteArray::number(process->exitCode())
                                       + (process->exitStatus() == QProcess::CrashExit ? " (crashed)" : "");
        return "The start logged nothing; it is " + state + "\n--- stderr:\n" + process->readAllStandardError().right(3000)
               + "\n--- log:\n" + log().right(3000);
    }

private slots:
    void init()
    {
        m_first = std::make_unique<CProgramRunner>();
        // Minimized: the interface shows no tour, so nothing writes the settings file.
        QVERIFY(m_first->start({QStringLiteral("--start-minimized")}));
        // Ready to take a hand-over once its event loop runs (the interface is built first).
        QVERIFY2(m_first->waitForLog("Event loop running", 30000), "first instance did not start");
    }

    void cleanup()
    {
        m_first->sendSignal(SIGCONT);
        m_first->sendSignal(SIGTERM);
        m_first->finish(5000);
        m_first.reset();
    }

    void secondStartHandsOverAndEnds()
    {
        // The second instance must not write back the values it read: the
        // running one may change the file meanwhile. The first writes its file
        // only when it ends, so any file now would be the second one's.
        const QString settingsFile = m_first->configDir() + QStringLiteral("/Pendulo/settings.ini");
        QVERIFY(!QFile::exists(settingsFile));
        auto second = sibling();
        const SProgramResult result = second->run({}, 15000);
        QVERIFY(result.finished);
        QCOMPARE(result.exitCode, 0);
        QVERIFY2(!QFile::exists(settingsFile), "the second instance wrote the settings file");
        QCOMPARE(log().count("Log started"), 1);   // the second one opened no log
        // The running instance took it: it shows its window.
        QTRY_VERIFY_WITH_TIMEOUT(log().contains(kHandOverShown), 10000);
        QVERIFY(stillRunning(*m_first));
    }

    // Help and version are read-only requests: answered by the second start
    // itself, with the running instance and the settings file left alone.
    void helpAndVersionWhileAnInstanceRuns_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("help") << QStringLiteral("--help") << QByteArray("Usage: ");
        QTest::newRow("version") << QStringLiteral("--version") << QByteArray("Pendulo version 1.7.7\n");
    }

    void helpAndVersionWhileAnInstanceRuns()
    {
        QFETCH(QString, option);
        QFETCH(QByteArray, expected);
        const QString settingsFile = m_first->configDir() + QStringLiteral("/Pendulo/settings.ini");
        auto second = sibling();
        const SProgramResult result = second->run({option}, 15000);
        QVERIFY(result.finished);
        QCOMPARE(result.exitCode, 0);
        QVERIFY2(result.standardOutput.contains(expected), result.standardOutput.constData());
        QVERIFY2(!QFile::exists(settingsFile), "the second start wrote the settings file");
        QCOMPARE(log().count("Log started"), 1);
        QVERIFY2(!log().contains(kHandOverShown), "the running instance was handed over to");
        QVERIFY(stillRunning(*m_first));
    }

    // The second start says what became of it, and the running one's window is up.
    // It says nothing else and ends once the hand-over is answered: nothing of
    // a start (a secret store, its wait at quit) runs below it.
    void secondStartSaysTheWindowWasShown()
    {
        const auto visibleWindows = [this] {
            return PN::Test::ProgramWindows::search({QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                                     QString::number(m_first->processId()), QStringLiteral("--name"),
                                                     QStringLiteral("^Pendulo$")});
        };
        auto second = sibling();
        // The console as scripts/run shows it: warnings and errors.
        second->setEnvironment(QStringLiteral("PN_CONSOLE_LOG_LEVEL"), QStringLiteral("4"));
        // It once waited 3 s for a secret store it never used. With the
        // keyring not answering, such a start says so when it quits.
        PN::Test::HeldSecretService held;
        QVERIFY2(held.isHeld(), "no secret service to hold");
        const SProgramResult result = second->run({}, 60000 * timeoutFactor());
        held.release();
        QVERIFY2(result.finished, "the second start waited for the keyring");
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.standardOutput, QByteArray("Pendulo is already running: its window was shown.\n"));
        QVERIFY2(result.standardError.isEmpty(), result.standardError.constData());
        // The running instance took the hand-over and its window is up (whether
        // a minimized start maps a window of its own for a moment under a busy
        // X server is not what this checks).
        QTRY_VERIFY_WITH_TIMEOUT(log().contains(kHandOverShown), 10000);
        // Under a loaded X server the map can lag; when it never comes, the
        // running instance's log says what it was doing meanwhile.
        QVERIFY2(QTest::qWaitFor([&] { return !visibleWindows().isEmpty(); }, 20000), log().constData());
    }

    void unansweredHandOverEndsWithOne()
    {
        const QByteArray notStopped = stopFirstOutsideAGrab();
        QVERIFY2(notStopped.isEmpty(), notStopped.constData());
        auto second = sibling();
        QElapsedTimer timer;
        timer.start();
        const SProgramResult result = second->run({}, 20000);
        QVERIFY(result.finished);
        QCOMPARE(result.exitCode, 1);
        QVERIFY2(timer.elapsed() >= 4900, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(log().count("Log started"), 1);
        // It says why, on the console, naming the frozen process.
        const QByteArray console = result.standardOutput + result.standardError;
        QVERIFY2(console.contains("Pendulo is already running (process " + QByteArray::number(m_first->processId())
                                  + ") but did not answer within 5000 ms"),
                 console.constData());
    }

    void restartWaitsForTheDyingInstance()
    {
        auto second = sibling();
        second->setEnvironment(QStringLiteral("PN_WAIT_UNTIL_PENDULO_DIES_HARD"), QStringLiteral("1"));
        QSignalSpy ended(second->process(), &QProcess::finished);
        QVERIFY(second->start({}));
        // Killed only once the new instance waits: a start slowed down by a
        // loaded machine could otherwise find it gone already.
        QVERIFY(second->waitForOutput("Waiting up to 15000 ms for another instance to exit", 10000));
        // The old instance needs 2 s to end: the new one must not end before,
        // so a bounded window in which its exit fails at once.
        QVERIFY(PN::Test::staysQuiet(ended, 2000));
        QVERIFY(stillRunning(*second));
        m_first->sendSignal(SIGKILL);
        m_first->finish(5000);   // reaped, as its parent would
        QTRY_COMPARE_WITH_TIMEOUT(log().count("Log started"), 2, 60000 * timeoutFactor());
        // Ended by the old instance's exit, not by the 15 s limit: the program
        // counts its own waiting steps, so a loaded machine does not change it.
        QVERIFY(second->waitForOutput("Waited ", 5000));
        const QByteArray waited = second->outputSoFar();
        const qsizetype at = waited.indexOf("Waited ");
        QVERIFY2(at >= 0, waited.constData());
        const int waitedMs = waited.mid(at + 7).split(' ').constFirst().toInt();
        QVERIFY2(waitedMs > 0 && waitedMs < 15000, waited.constData());
        QVERIFY(stillRunning(*second));
        second->sendSignal(SIGTERM);
        second->finish(5000);
    }

    void waitEndsAtOnceWithoutAnotherInstance()
    {
        m_first->sendSignal(SIGTERM);
        QVERIFY(m_first->finish(5000).finished);
        auto second = sibling();
        second->setEnvironment(QStringLiteral("PN_WAIT_UNTIL_PENDULO_DIES_HARD"), QStringLiteral("yes"));
        QVERIFY(second->start({}));
        const QByteArray notLogged = startNotLogged(*second);
        QVERIFY2(notLogged.isEmpty(), notLogged.constData());
        // No "Waited" line means not even one 500 ms step was slept; a bound on
        // the start-up time would only measure the machine's load.
        QVERIFY(!second->waitForOutput("Waited ", 200));
        second->sendSignal(SIGTERM);
        second->finish(5000);
    }

    void staleLockOfAKilledInstanceNeverBlocks()
    {
        m_first->sendSignal(SIGKILL);
        m_first->finish(5000);
        auto second = sibling();
        QVERIFY(second->start({}));
        const QByteArray notLogged = startNotLogged(*second);
        QVERIFY2(notLogged.isEmpty(), notLogged.constData());
        // It must stay: a short window in which its exit fails at once.
        QSignalSpy ended(second->process(), &QProcess::finished);
        QVERIFY(PN::Test::staysQuiet(ended, 300));
        QVERIFY(stillRunning(*second));
        // And it is the instance now: the next start hands over to it (and
        // ends by itself, however long a loaded machine takes).
        auto third = sibling();
        const SProgramResult result = third->run({}, 60000 * timeoutFactor());
        QVERIFY2(result.finished, result.standardError.constData());
        QCOMPARE(result.exitCode, 0);
        QVERIFY(stillRunning(*second));
        second->sendSignal(SIGTERM);
        second->finish(5000);
    }

    void legacyTokenMovesToTheSecretService()
    {
        m_first->sendSignal(SIGTERM);
        m_first->finish(5000);
        auto runner = sibling();
        const QString settingsFile = m_first->rootDir() + QStringLiteral("/legacy.ini");
        {
            QSettings settings(settingsFile, QSettings::IniFormat);
            settings.setValue(QStringLiteral("remembered-access-token"), QStringLiteral("legacy-token"));
        }
        QVERIFY(runner->start({QStringLiteral("--settings-file"), settingsFile}));
        const QByteArray notLogged = startNotLogged(*runner);
        QVERIFY2(notLogged.isEmpty(), notLogged.constData());
        QTRY_VERIFY_WITH_TIMEOUT(log().contains("Moved 'remembered-access-token' from the settings file"), 5000);
        QVERIFY(!QSettings(settingsFile, QSettings::IniFormat).contains(QStringLiteral("remembered-access-token")));
        QProcess tool;
        tool.start(QStringLiteral("secret-tool"), {QStringLiteral("lookup"), QStringLiteral("application"),
                                                   QStringLiteral("pendulo"), QStringLiteral("setting"),
                                                   QStringLiteral("remembered-access-token")});
        QVERIFY(tool.waitForFinished(10000));
        QCOMPARE(tool.readAllStandardOutput(), QByteArray("legacy-token"));
        runner->sendSignal(SIGTERM);
        runner->finish(5000);
        QVERIFY(!log().contains("legacy-token"));
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "test_single_instance.moc"

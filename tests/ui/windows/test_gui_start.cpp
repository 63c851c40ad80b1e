// The program's first window, with the real binary: the composition root
// builds the GUI root, which shows the tour once, then the login window (also
// when a second instance hands over);
// a minimized start shows nothing; quitting hides the interface.
#include "support/CProgramRunner.h"

#include <QFile>
#include <QSettings>
#include <QTest>

#include <csignal>
#include <memory>

using PN::Test::CProgramRunner;

class TestGuiStart : public QObject
{
    Q_OBJECT

    // A runner in the private directories of the first one.
    static std::unique_ptr<CProgramRunner> sibling(const CProgramRunner& first)
    {
        auto runner = std::make_unique<CProgramRunner>();
        const QProcessEnvironment env = first.environment();
        for (const QString& name : env.keys())
            runner->setEnvironment(name, env.value(name));
        runner->setWorkingDirectory(first.homeDir());
        return runner;
    }

    static QByteArray log(const CProgramRunner& runner)
    {
        QFile file(runner.logFilePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    static void forgetLog(const CProgramRunner& first)
    {
        QFile::remove(first.logFilePath());
        QFile::remove(first.logFilePath() + QStringLiteral(".old"));
    }

    // Siblings write to the first runner's log, rotated at every start.
    static void quit(CProgramRunner& runner, const CProgramRunner& first)
    {
        runner.sendSignal(SIGTERM);
        QTRY_VERIFY_WITH_TIMEOUT(log(first).contains("The application is about to quit"), 20000);
        runner.finish(20000);
    }

private slots:
    void tourOnceThenLoginWindow()
    {
        CProgramRunner first;
        QVERIFY(first.start({}));
        QVERIFY2(first.waitForLog("Showing tour dialog", 30000), "no tour at the first start");
        QVERIFY(log(first).contains("Starting GUI"));
        // A second instance hands over: signed out, the login window comes up.
        auto handOver = sibling(first);
        const auto result = handOver->run({}, 30000);
        QCOMPARE(result.exitCode, 0);
        QTRY_VERIFY_WITH_TIMEOUT(log(first).contains("Showing login dialog"), 30000);
        quit(first, first);
        forgetLog(first);

        auto second = sibling(first);
        QVERIFY(second->start({}));
        QTRY_VERIFY_WITH_TIMEOUT(log(first).contains("Showing login dialog"), 30000);
        QVERIFY(!log(first).contains("Showing tour dialog"));
        quit(*second, first);
        forgetLog(first);

        auto minimized = sibling(first);
        QVERIFY(minimized->start({QStringLiteral("--start-minimized")}));
        QTRY_VERIFY_WITH_TIMEOUT(log(first).contains("Starting GUI silently"), 30000);
        quit(*minimized, first);
        QVERIFY(!log(first).contains("Showing"));
    }
};

QTEST_MAIN(TestGuiStart)
#include "test_gui_start.moc"

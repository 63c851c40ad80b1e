// Runs the built program with --help and --version.
#include "support/CProgramRunner.h"

#include "core/common/BuildInformation.h"

#include <QFile>
#include <QTest>

// Each test starts the program through a runner of its own and judges it from outside: by its exit
// code, its output and the files it leaves behind.
class TestProgramCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void help_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("--help") << QStringList{QStringLiteral("--help")};
        QTest::newRow("-h") << QStringList{QStringLiteral("-h")};
        // Help wins over version, in either order.
        QTest::newRow("version then help") << QStringList{QStringLiteral("--version"), QStringLiteral("--help")};
        QTest::newRow("help then version") << QStringList{QStringLiteral("-h"), QStringLiteral("-v")};
    }

    void help()
    {
        QFETCH(QStringList, arguments);
        PN::Test::CProgramRunner runner;
        const PN::Test::SProgramResult result = runner.run(arguments);
        // The process state is checked first, as an exit code means something only for a program
        // that started and ended by itself.
        QVERIFY(result.started);
        QVERIFY(result.finished);
        QVERIFY(!result.crashed);
        QCOMPARE(result.exitCode, 0);

        // Console log lines of other start-up steps may surround the text.
        const qsizetype usage = result.standardOutput.indexOf("Usage: ");
        QVERIFY2(usage >= 0, result.standardOutput.constData());
        // The search for the option texts begins at the usage line, so log lines printed before it
        // cannot stand in for them.
        const QByteArray output = result.standardOutput.mid(usage);
        for (const char* text : {"Pendulo desktop client", "-s, --server-endpoint <url>",
                                 "-l, --log-file <log-file-path>", "-f, --settings-file <settings-file-path>",
                                 "-r, --reset-settings", "-v, --version", "-m, --start-minimized", "-h, --help"})
            QVERIFY2(output.contains(text), text);
        QVERIFY(!output.contains("Build Information"));
        // Help is answered without creating the log file.
        QVERIFY(!QFile::exists(runner.logFilePath()));
        // A read-only request: the settings file is not written.
        QVERIFY(!QFile::exists(runner.configDir() + QStringLiteral("/Pendulo/settings.ini")));
    }

    // Help and version need no display.
    void withoutDisplay_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("--help") << QStringLiteral("--help") << QByteArray("Usage: ");
        // The line break belongs to the expected text: it makes sure the line ends after 1.7.7, so
        // a longer version such as 1.7.7.7583 would not match.
        QTest::newRow("--version") << QStringLiteral("--version") << QByteArray("Pendulo version 1.7.7\n");
    }

    void withoutDisplay()
    {
        QFETCH(QString, option);
        QFETCH(QByteArray, expected);
        PN::Test::CProgramRunner runner;
        // QT_QPA_PLATFORM goes too: with a value such as offscreen, a Qt GUI program can start
        // without a display, and the test would prove nothing.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            runner.unsetEnvironment(QString::fromLatin1(name));
        const PN::Test::SProgramResult result = runner.run({option});
        QVERIFY(result.finished);
        // Qt aborts a GUI program that finds no usable platform and gives the reason on standard
        // error, hence that text as the failure message.
        QVERIFY2(!result.crashed, result.standardError.constData());
        QCOMPARE(result.exitCode, 0);
        QVERIFY2(result.standardOutput.contains(expected), result.standardOutput.constData());
    }

    void version_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("--version") << QStringList{QStringLiteral("--version")};
        // The other options are valid but must have no effect: the version is printed and ~/x.log
        // is not created, as the end of version() checks.
        QTest::newRow("-v with other options")
            << QStringList{QStringLiteral("-v"), QStringLiteral("-m"), QStringLiteral("-l"), QStringLiteral("~/x.log")};
    }

    void version()
    {
        QFETCH(QStringList, arguments);
        PN::Test::CProgramRunner runner;
        const PN::Test::SProgramResult result = runner.run(arguments);
        QVERIFY(result.started);
        QVERIFY(result.finished);
        QCOMPARE(result.exitCode, 0);
        const QString output = QString::fromUtf8(result.standardOutput);
        const qsizetype start = output.indexOf(QStringLiteral("Pendulo version "));
        QVERIFY2(start >= 0, result.standardOutput.constData());
        // The program's text has to match the one this test gets from the same function, up to and
        // including the final line break.
        QVERIFY2(output.mid(start).startsWith(Util::versionInformationText() + QLatin1Char('\n')),
                 result.standardOutput.constData());
        // The comparison above would also hold if both sides had the same wrong version, so the
        // number and the build ID are spelled out here.
        QVERIFY(output.mid(start).startsWith(
            QStringLiteral("Pendulo version 1.7.7\n\nBuild Information\nBuild ID: 7583\n")));
        QVERIFY(!output.contains(QStringLiteral("Usage: ")));
        // Answered before any log file is opened.
        QVERIFY(!QFile::exists(runner.logFilePath()));
        QVERIFY(!QFile::exists(runner.homeDir() + QStringLiteral("/x.log")));
    }

    void badOptionIgnoresVersion()
    {
        // A parse error turns every option off: the program starts normally
        // instead of printing the version.
        PN::Test::CProgramRunner runner;
        // start() is used instead of run() because the program is expected to keep running rather
        // than to end by itself.
        QVERIFY(runner.start({QStringLiteral("--no-such-option"), QStringLiteral("--version")}));
        // This gives a program that would print the version and exit the time to do so; if it is
        // still running afterwards, it took the normal start.
        QTest::qWait(1500);
        QCOMPARE(runner.process()->state(), QProcess::Running);
        const PN::Test::SProgramResult result = runner.finish(1000);
        QVERIFY(result.started);
        // Neither text may appear: the valid --version is ignored along with the unknown option,
        // and the help is only pointed to on standard error.
        QVERIFY(!result.standardOutput.contains("Build Information"));
        QVERIFY(!result.standardOutput.contains("Usage:"));
        // Qt's reason as it gives it, then ours, each a sentence.
        QVERIFY2(result.standardError.contains("pendulo: Unknown option 'no-such-option'. All command-line options are "
                                               "ignored (see pendulo --help).\n"),
                 result.standardError.constData());
    }
};

QTEST_GUILESS_MAIN(TestProgramCommandLine)
#include "test_program_command_line.moc"

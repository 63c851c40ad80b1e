// The real program as a new user meets it: its files are private, a damaged
// settings file is kept and reported in the log, the database path variable,
// credentials on the command line, a fatal error that nobody can click away
// still ends on a termination signal, and a server that never stops sending
// costs neither memory nor an open connection. Local files that cannot serve
// (a full disk, a settings path that is no file, a damaged database) are named
// with what is wrong and left as they are, and so is an X display that cannot
// be reached.
#include "core/server/CMisbehavingHttpServer.h"
#include "support/CProgramRunner.h"
#include "support/FakeApiBackend.h"
#include "support/FakeApiServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <functional>
#include <sys/stat.h>
#include <sys/types.h>

using PN::Test::CProgramRunner;
using PN::Test::FakeApiBackend;
using PN::Test::FakeApiServer;
using PN::Test::SProgramResult;

namespace {

const QByteArray kLoopRunning = "Event loop running";

// A figure of /proc/<pid>/status in KiB ("VmRSS"); -1 when unreadable.
qint64 statusKiB(qint64 pid, const QByteArray& name)
{
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith(name + ':'))
            return line.mid(name.size() + 1).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// The largest resident size of the process over 12 s (past the ping's
// time-out, so that a reply that is only timed out counts too), or until stop().
qint64 peakResidentKiB(qint64 pid, const std::function<bool()>& stop)
{
    QElapsedTimer elapsed;
    elapsed.start();
    qint64 peak = statusKiB(pid, "VmRSS");
    while (elapsed.elapsed() < 12000 && !stop()) {
        QTest::qWait(100);
        peak = std::max(peak, statusKiB(pid, "VmRSS"));
    }
    return peak;
}

int modeBits(const QString& path)
{
    struct stat status = {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return -1;
    return int(status.st_mode & 07777);
}

// The id of a visible window of the program titled "Pendulo" once one is
// there; empty when the program ended first, or after timeoutMs.
QString programWindow(const CProgramRunner& runner, int timeoutMs)
{
    QString id;
    (void)QTest::qWaitFor(
        [&] {
            const bool ended = runner.process()->state() == QProcess::NotRunning;
            QProcess xdotool;
            xdotool.start(QStringLiteral("xdotool"),
                          {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                           QString::number(runner.processId()), QStringLiteral("--name"), QStringLiteral("^Pendulo$")});
            if (xdotool.waitForFinished(10000))
                id = QString::fromUtf8(xdotool.readAllStandardOutput()).section(QLatin1Char('\n'), 0, 0).trimmed();
            return !id.isEmpty() || ended;
        },
        timeoutMs);
    return id;
}

// An X display name no server answers: neither its socket nor its lock file
// is there.
QString unusedDisplayName()
{
    for (int number = 4000; number < 4100; ++number) {
        if (!QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number))
            && !QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)))
            return QStringLiteral(":%1").arg(number);
    }
    return QString();
}

bool writeFile(const QString& path, const QByteArray& content, int mode)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return false;
    file.close();
    return ::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0;
}

} // namespace

class TestProgramHardening : public QObject
{
    Q_OBJECT

private:
    FakeApiServer m_server;
    std::unique_ptr<FakeApiBackend> m_backend;

    void prepare(CProgramRunner& runner)
    {
        runner.setEnvironment(QStringLiteral("PN_API_SERVER_URL"), m_server.url().toString());
        runner.setEnvironment(QStringLiteral("PN_DISABLE_BREAKPAD"), QStringLiteral("yes"));
    }

    // Starts, waits for the event loop, ends with SIGTERM.
    SProgramResult runOnce(CProgramRunner& runner, const QStringList& arguments = {})
    {
        if (!runner.start(arguments) || !runner.waitForLog(kLoopRunning))
            return runner.finish(1000);
        runner.sendSignal(SIGTERM);
        return runner.finish(15000);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_server.start());
        m_backend = std::make_unique<FakeApiBackend>(&m_server);
    }

    void filesArePrivate_data()
    {
        QTest::addColumn<bool>("existing");
        QTest::newRow("first start") << false;
        QTest::newRow("files of an earlier version, open to all") << true;
    }

    void filesArePrivate()
    {
        QFETCH(bool, existing);
        CProgramRunner runner;
        prepare(runner);
        const QString configDir = runner.configDir() + QStringLiteral("/Pendulo");
        const QString dataDir = runner.dataDir() + QStringLiteral("/Pendulo");
        const QString settings = configDir + QStringLiteral("/settings.ini");
        const QString log = dataDir + QStringLiteral("/application.log");
        if (existing) {
            QVERIFY(writeFile(settings, "[General]\nidle-timeout=12\n", 0644));
            QVERIFY(writeFile(log, "an earlier log\n", 0644));
            QVERIFY(::chmod(QFile::encodeName(configDir).constData(), 0755) == 0);
            QVERIFY(::chmod(QFile::encodeName(dataDir).constData(), 0755) == 0);
        }
        const SProgramResult result = runOnce(runner);
        QCOMPARE(result.exitCode, 0);

        for (const QString& directory : {configDir, dataDir})
            QCOMPARE(modeBits(directory), 0700);
        const QStringList files{settings, log, log + QStringLiteral(".old"), dataDir + QStringLiteral("/Pendulo.db")};
        for (const QString& file : files) {
            // The log-file manager may already have archived the earlier log.
            if (file.endsWith(QLatin1String(".old")) && (!existing || !QFileInfo::exists(file)))
                continue;
            QVERIFY2(modeBits(file) == 0600, qPrintable(file + QLatin1Char(' ') + QString::number(modeBits(file), 8)));
        }
        // Everything else the program left there too (journal files, archives).
        for (const QFileInfo& entry : QDir(dataDir).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot))
            QVERIFY2((modeBits(entry.absoluteFilePath()) & 077) == 0, qPrintable(entry.absoluteFilePath()));
    }

    void firstStartLogsTheVacuumModeOnce()
    {
        CProgramRunner runner;
        prepare(runner);
        const SProgramResult result = runOnce(runner);
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.logText.count("Setting auto_vacuum=1 for the DB"), 1);
    }

    void damagedSettingsAreKeptAndReported()
    {
        CProgramRunner runner;
        prepare(runner);
        const QString settings = runner.configDir() + QStringLiteral("/Pendulo/settings.ini");
        const QByteArray damaged = "[General]\nidle-timeout=12\n[broken\ntrack-applications=true\n";
        QVERIFY(writeFile(settings, damaged, 0600));
        const SProgramResult result = runOnce(runner);
        QCOMPARE(result.exitCode, 0);

        const QStringList copies = QDir(QFileInfo(settings).absolutePath())
                                       .entryList({QStringLiteral("settings.ini.damaged-*")}, QDir::Files);
        QCOMPARE(copies.size(), 1);
        const QString copy = QFileInfo(settings).absolutePath() + QLatin1Char('/') + copies.first();
        QCOMPARE(modeBits(copy), 0600);
        QFile kept(copy);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), damaged);
        // In the log file, after it was opened.
        const qsizetype started = result.logText.indexOf("Log started");
        QVERIFY(started >= 0);
        QVERIFY2(result.logText.indexOf("[Warning] Failed to parse settings from file", started) > started,
                 result.logText.constData());
        QVERIFY(result.logText.indexOf(copy.toUtf8(), started) > started);
    }

    void emptyDatabasePathCountsAsUnset()
    {
        CProgramRunner runner;
        prepare(runner);
        runner.setEnvironment(QStringLiteral("PN_SQLITE_DB_PATH"), QString());
        const SProgramResult result = runOnce(runner);
        QCOMPARE(result.exitCode, 0);
        const QString expected = runner.dataDir() + QStringLiteral("/Pendulo/Pendulo.db");
        QVERIFY2(result.logText.contains("Database path: " + expected.toUtf8() + "\n"), result.logText.constData());
        QVERIFY(QFileInfo(expected).isFile());
    }

    void credentialsOnTheCommandLineAreMasked()
    {
        CProgramRunner runner;
        prepare(runner);
        QUrl endpoint = m_server.url();
        endpoint.setUserName(QStringLiteral("someone"));
        endpoint.setPassword(QStringLiteral("pw-on-the-command-line"));
        const SProgramResult result = runOnce(runner, {QStringLiteral("--server-endpoint"), endpoint.toString()});
        QCOMPARE(result.exitCode, 0);
        QVERIFY(result.logText.contains("Command-line arguments: --server-endpoint " + m_server.url().toString().toUtf8()));
        QVERIFY(!result.logText.contains("pw-on-the-command-line"));
        QVERIFY(!result.standardOutput.contains("pw-on-the-command-line"));
    }

    // Every request answered with 200 and a chunked body that never ends: the
    // ping's reply is cut at its limit, the connection closed, and memory stays
    // where it was.
    void endlessReplyBodyIsCutOff()
    {
        // The program's normal figure: the same start against a server that answers well.
        CProgramRunner normal;
        prepare(normal);
        QVERIFY(normal.start({}));
        QVERIFY(normal.waitForLog(kLoopRunning));
        const qint64 normalKiB = peakResidentKiB(normal.processId(), [] { return false; });
        normal.sendSignal(SIGTERM);
        QCOMPARE(normal.finish(15000).exitCode, 0);

        PN::Test::CMisbehavingHttpServer endless(PN::Test::CMisbehavingHttpServer::EMode::EndlessChunkedBody);
        QVERIFY(endless.start());
        CProgramRunner runner;
        runner.setEnvironment(QStringLiteral("PN_API_SERVER_URL"), endless.url().toString());
        runner.setEnvironment(QStringLiteral("PN_DISABLE_BREAKPAD"), QStringLiteral("yes"));
        QVERIFY(runner.start({}));
        QVERIFY(runner.waitForLog(kLoopRunning));
        const qint64 peakKiB = peakResidentKiB(runner.processId(), [&endless] {
            return endless.bodyBytesSent() >= PN::Test::CMisbehavingHttpServer::kChunkedCap;
        });
        const qint64 sent = endless.bodyBytesSent();
        const int connections = endless.connectionCount();
        const int closed = endless.closedCount();
        runner.sendSignal(SIGTERM);
        const SProgramResult result = runner.finish(15000);

        QVERIFY2(peakKiB - normalKiB < 8 * 1024,
                 qPrintable(QStringLiteral("resident memory %1 KiB, normally %2 KiB").arg(peakKiB).arg(normalKiB)));
        QVERIFY(connections >= 1);
        QVERIFY2(closed == connections, qPrintable(QStringLiteral("%1 of %2 connections still open, %3 bytes sent")
                                                       .arg(connections - closed)
                                                       .arg(connections)
                                                       .arg(sent)));
        QVERIFY2(sent < 64 * 1024 * 1024, qPrintable(QString::number(sent)));
        QVERIFY2(result.logText.contains("Reply aborted: Reply body larger than 65536 bytes"), result.logText.constData());
        QVERIFY(result.logText.contains("The server did not answer the ping: Reply body larger than 65536 bytes"));
        QCOMPARE(result.exitCode, 0);
    }

    // With no room to create its lock file the program says so and ends at
    // once; it once took that for another instance that did not answer.
    void fullDiskAtFirstStart()
    {
        CProgramRunner runner;
        prepare(runner);
        runner.setEnvironment(QStringLiteral("LD_PRELOAD"), QStringLiteral(PN_FULL_DISK_SHIM));
        runner.setEnvironment(QStringLiteral("PN_TEST_FULL_DISK_DIR"), runner.rootDir());
        const SProgramResult result = runner.run({}, 30000);
        QVERIFY(result.finished);
        QCOMPARE(result.exitCode, 1);
        // Said at once, and no hand-over tried: a start that took the full disk
        // for another instance waited for its answer and said "already running".
        const QByteArray& errors = result.standardError;
        QVERIFY2(errors.contains("Pendulo cannot start: its lock file '" + runner.rootDir().toUtf8() + "/run/"), errors);
        QVERIFY2(errors.contains("could not be created: No space left on device"), errors);
        QVERIFY2(!errors.contains("already running"), errors);
    }

    // Only a regular file (or none yet) is a settings file. A FIFO once
    // blocked the start for ever; a directory was replaced by defaults and its
    // mode changed. The refusal is said where a user started from a desktop
    // menu sees it (a message box) and in the log, not only on the console.
    void settingsPathThatIsNoFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("given");     // by --settings-file; else the default path
        // With a display the box comes; it is closed by its OK button or, when
        // nobody is there to click, by a termination signal.
        QTest::addColumn<QString>("closeBox");
        QTest::newRow("FIFO given") << QStringLiteral("a FIFO (named pipe)") << true << QStringLiteral("Return");
        QTest::newRow("directory at the default path")
            << QStringLiteral("a directory") << false << QStringLiteral("SIGTERM");
        QTest::newRow("FIFO given, no display") << QStringLiteral("a FIFO (named pipe)") << true << QString();
    }

    void settingsPathThatIsNoFile()
    {
        QFETCH(QString, kind);
        QFETCH(bool, given);
        QFETCH(QString, closeBox);
        const bool display = !closeBox.isEmpty();
        CProgramRunner runner;
        prepare(runner);
        if (!display)
            runner.unsetEnvironment(QStringLiteral("DISPLAY"));
        const QString path = given ? runner.homeDir() + QStringLiteral("/pendulo.ini")
                                   : runner.configDir() + QStringLiteral("/Pendulo/settings.ini");
        const QString inside = path + QStringLiteral("/keep.txt");
        if (kind.startsWith(QLatin1String("a FIFO"))) {
            QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0644) == 0);
        } else {
            QVERIFY(writeFile(inside, "mine\n", 0644));
            QVERIFY(::chmod(QFile::encodeName(path).constData(), 0755) == 0);
        }
        const QByteArray expected = QStringLiteral("Pendulo cannot start: the settings file '%1' is %2, not a regular file")
                                        .arg(path, kind)
                                        .toUtf8();
        QVERIFY(runner.start(given ? QStringList{QStringLiteral("--settings-file"), path} : QStringList{}));
        if (display) {
            // The refusal is logged before the box is made; the box then stays
            // until it is closed, unless the program ends first.
            QVERIFY(runner.waitForLog(expected, 60000));
            const QString box = programWindow(runner, 60000);
            if (box.isEmpty()) {
                const SProgramResult ended = runner.finish(1000);
                QFAIL(qPrintable(QStringLiteral("no message box came; the program %1\n--- log:\n%2")
                                     .arg(ended.finished ? QStringLiteral("ended with exit code %1").arg(ended.exitCode)
                                                         : QStringLiteral("ran on without one"),
                                          QString::fromUtf8(ended.logText))));
            }
            if (closeBox == QLatin1String("SIGTERM")) {
                runner.sendSignal(SIGTERM);
            } else {
                // Its OK button has the focus: Return closes it, as a click
                // would. Pressed and released through the keyboard itself:
                // with --window, xdotool sends the release to the box as an
                // event once the press has closed it, and the key stays down
                // in the X server, repeating into the next box it meets.
                QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"),
                                                              box, QStringLiteral("key"), QStringLiteral("Return")});
            }
        }
        const SProgramResult result = runner.finish(20000);
        QVERIFY2(result.finished, "the start blocked");
        QCOMPARE(result.exitCode, 1);
        // The box was still there when the signal came.
        if (closeBox == QLatin1String("SIGTERM"))
            QVERIFY2(result.logText.contains("Signal 15 received while a fatal error is shown, exiting with code 1"),
                     result.logText.constData());
        QVERIFY2(result.standardError.contains(expected), result.standardError.constData());
        QVERIFY2(result.logText.contains(expected), result.logText.constData());
        // Touched in no way.
        QCOMPARE(modeBits(path), kind.startsWith(QLatin1String("a FIFO")) ? 0644 : 0755);
        if (!given) {
            QCOMPARE(QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{QStringLiteral("keep.txt")});
            QCOMPARE(modeBits(inside), 0644);
        }
    }

    // Qt's X plug-in ends the process with an abort (exit 134) on a display
    // it cannot open. The start says in one line which display cannot be
    // reached and exits with 1, also when it was refused already (no box can
    // be shown then). Another platform is not held to the X display.
    void unreachableDisplay_data()
    {
        QTest::addColumn<QString>("display");          // DISPLAY: "unreachable", "own" or "" (unset)
        QTest::addColumn<QStringList>("arguments");    // "%display": the unreachable one; "%fifo": a FIFO
        QTest::addColumn<QString>("platform");         // QT_QPA_PLATFORM; empty: unset
        QTest::addColumn<QString>("expected");         // the line said; empty: the program runs
        const QString unreachable = QStringLiteral("unreachable");
        const QString cannotStart = QStringLiteral("Pendulo cannot start: the X display '%display' cannot be reached");
        QTest::newRow("DISPLAY") << unreachable << QStringList() << QString() << cannotStart;
        QTest::newRow("DISPLAY, X platform named") << unreachable << QStringList() << QStringLiteral("xcb") << cannotStart;
        QTest::newRow("-display") << QStringLiteral("own")
                                  << QStringList{QStringLiteral("-display"), QStringLiteral("%display")} << QString()
                                  << cannotStart;
        QTest::newRow("DISPLAY unset") << QString() << QStringList() << QString()
                                       << QStringLiteral("Pendulo cannot start: no X display is named (DISPLAY is not set)");
        QTest::newRow("settings file a FIFO") << unreachable
                                              << QStringList{QStringLiteral("--settings-file"), QStringLiteral("%fifo")}
                                              << QString()
                                              << QStringLiteral("No message box: the X display '%display' cannot be reached");
        QTest::newRow("offscreen platform") << unreachable << QStringList() << QStringLiteral("offscreen") << QString();
        QTest::newRow("-platform offscreen") << unreachable
                                             << QStringList{QStringLiteral("-platform"), QStringLiteral("offscreen")}
                                             << QString() << QString();
    }

    void unreachableDisplay()
    {
        QFETCH(QString, display);
        QFETCH(QStringList, arguments);
        QFETCH(QString, platform);
        QFETCH(QString, expected);
        CProgramRunner runner;
        prepare(runner);
        const QString name = unusedDisplayName();
        QVERIFY(!name.isEmpty());
        const QString fifo = runner.homeDir() + QStringLiteral("/pendulo.ini");
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0644) == 0);
        if (display == QLatin1String("unreachable"))
            runner.setEnvironment(QStringLiteral("DISPLAY"), name);
        else if (display.isEmpty())
            runner.unsetEnvironment(QStringLiteral("DISPLAY"));
        if (!platform.isEmpty())
            runner.setEnvironment(QStringLiteral("QT_QPA_PLATFORM"), platform);
        arguments.replaceInStrings(QStringLiteral("%display"), name);
        arguments.replaceInStrings(QStringLiteral("%fifo"), fifo);
        expected.replace(QStringLiteral("%display"), name);

        if (expected.isEmpty()) {
            const SProgramResult result = runOnce(runner, arguments);
            QVERIFY2(result.logText.contains(kLoopRunning), result.standardError.constData());
            QVERIFY(!result.crashed);
            QCOMPARE(result.exitCode, 0);
            return;
        }
        QVERIFY(runner.start(arguments));
        const SProgramResult result = runner.finish(20000);
        QVERIFY2(result.finished, "the start blocked");
        QVERIFY2(!result.crashed, result.standardError.constData());
        QCOMPARE(result.exitCode, 1);
        QVERIFY2(result.standardError.contains(expected.toUtf8()), result.standardError.constData());
        QVERIFY2(result.logText.contains(expected.toUtf8()), result.logText.constData());
        // Said once, and Qt's own lines never come.
        QCOMPARE(result.standardError.count(expected.toUtf8()), 1);
        QVERIFY2(!result.standardError.contains("qt.qpa"), result.standardError.constData());
        if (arguments.contains(fifo)) {
            QVERIFY(result.logText.contains("Pendulo cannot start: the settings file '" + fifo.toUtf8() + "' is a FIFO"));
        } else {
            // A start that cannot run leaves the settings file alone.
            QVERIFY(!QFile::exists(runner.configDir() + QStringLiteral("/Pendulo/settings.ini")));
        }
    }

    // A damaged database file is named as such, with its path, instead of the
    // statement that happened to fail first.
    void damagedDatabaseIsNamed()
    {
        CProgramRunner runner;
        prepare(runner);
        const QString database = runner.dataDir() + QStringLiteral("/Pendulo/Pendulo.db");
        QVERIFY(writeFile(database, QByteArray(8192, 'x'), 0600));
        QVERIFY(runner.start({}));
        QVERIFY(runner.waitForLog("A fatal error has occurred"));
        runner.sendSignal(SIGTERM);
        const SProgramResult result = runner.finish(5000);
        QCOMPARE(result.exitCode, 1);
        QVERIFY2(result.logText.contains("The database file '" + database.toUtf8() + "' is damaged or is not a database"),
                 result.logText.constData());
        QVERIFY(result.logText.contains("file is not a database"));
        QVERIFY(!result.logText.contains("Failed to lock the database"));
        QFile kept(database);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray(8192, 'x'));
    }

    // A corrupt database file is fatal; the box that says so waits for a
    // click that never comes on a headless start.
    void terminationSignalEndsAFatalError()
    {
        CProgramRunner runner;
        prepare(runner);
        QVERIFY(writeFile(runner.dataDir() + QStringLiteral("/Pendulo/Pendulo.db"),
                          QByteArray(8192, 'x'), 0600));
        QVERIFY(runner.start({}));
        QVERIFY(runner.waitForLog("A fatal error has occurred"));
        runner.sendSignal(SIGTERM);
        const SProgramResult result = runner.finish(5000);
        QVERIFY2(result.finished, "SIGTERM did not end the program while the fatal error was shown");
        QVERIFY(!result.crashed);
        QCOMPARE(result.exitCode, 1);
        QVERIFY(result.logText.contains("Signal 15 received while a fatal error is shown, exiting with code 1"));
    }
};

QTEST_GUILESS_MAIN(TestProgramHardening)
#include "test_program_hardening.moc"

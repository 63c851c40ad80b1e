// The console of the real program as a user who starts it from a terminal
// reads it: a start at the tour, one at the sign-in dialog, and a remembered
// sign-in that tracks show their windows and print no warning of Qt's. Qt's warnings there were
// the program's own mistakes (an event loop made before the application
// object, a style-sheet property Qt does not have), read by users as errors.
#include "support/CProgramRunner.h"
#include "support/FakeApiBackend.h"
#include "support/FakeApiServer.h"
#include "support/SignedInStart.h"

#include <QRegularExpression>
#include <QSettings>
#include <QTest>

#include <csignal>
#include <memory>

using namespace PN::Test;

namespace {

// The program's own lines: "[hh:mm:ss.zzz] [thread] [LEVEL] text".
const QRegularExpression kLogLine(QStringLiteral("^\\[[0-9:.]+\\] \\[[0-9]+\\] \\[[A-Z]+\\] (.*)$"));

// What Qt says of its own: before the program's log handler runs, Qt prints
// on its own (a line not in the log's form); after, its warnings are log
// lines that name a Qt class or a style-sheet fault.
const QRegularExpression kQtWarning(QStringLiteral(
    "^(Q[A-Za-z0-9]+(::[A-Za-z0-9_~]+)?: |Unknown property |Could not parse |qt\\.[a-z.]+: )"));

QStringList qtWarnings(const QByteArray& console)
{
    QStringList found;
    for (const QString& line : QString::fromUtf8(console).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // The further lines of a log message are indented.
        if (line.front().isSpace())
            continue;
        const QRegularExpressionMatch match = kLogLine.match(line);
        if (!match.hasMatch() || kQtWarning.match(match.captured(1)).hasMatch())
            found.append(line);
    }
    return found;
}

} // namespace

class TestProgramConsole : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_server.start());
        m_backend = std::make_unique<FakeApiBackend>(&m_server);
        m_userId = m_backend->addUser(QStringLiteral("ada@example.org"), QStringLiteral("pw-1"));
        m_projectId = m_backend->addProject(QStringLiteral("Apollo"), m_userId);
    }

    void startAtTheFirstWindow_data()
    {
        QTest::addColumn<bool>("tourSeen");
        QTest::addColumn<QByteArray>("window");
        QTest::newRow("first start: the tour") << false << QByteArray("Showing tour dialog");
        QTest::newRow("later start: the sign-in dialog") << true << QByteArray("Showing login dialog");
    }

    void startAtTheFirstWindow()
    {
        QFETCH(bool, tourSeen);
        QFETCH(QByteArray, window);
        CProgramRunner runner;
        prepare(runner);
        if (tourSeen) {
            QSettings settings(runner.configDir() + QStringLiteral("/Pendulo/settings.ini"), QSettings::IniFormat);
            settings.setValue(QStringLiteral("show-tour"), false);
        }
        QVERIFY(runner.start({}));
        QVERIFY(runner.waitForLog(window, 30000));
        QVERIFY(runner.waitForLog("First window shown", 30000));
        QVERIFY(runner.waitForLog("Application is online", 30000));
        checkConsole(quit(runner));
    }

    void rememberedSignInThatTracks()
    {
        CProgramRunner runner;
        prepare(runner);
        runner.setEnvironment(QStringLiteral("PN_TRACKING_INTERVAL"), QStringLiteral("2"));
        rememberSignIn(runner, m_backend->issueToken(m_userId), false);
        FakeStatusNotifierWatcher watcher;
        QVERIFY(watcher.start());
        QVERIFY(startTracking(runner, watcher, QStringLiteral("Apollo"), m_projectId));
        QVERIFY(runner.waitForLog("Final screenshot captured", 30000));
        // The activity popup: the window with the placeholder text.
        QVERIFY(clickTrayEntry(watcher, QStringLiteral("Change Activity Description…")));
        QVERIFY(runner.waitForLog("Showing update activity description dialog", 30000));
        checkConsole(quit(runner));
    }

private:
    void prepare(CProgramRunner& runner)
    {
        runner.setEnvironment(QStringLiteral("PN_API_SERVER_URL"), m_server.url().toString());
        // The console as scripts/run shows it: warnings and errors.
        runner.setEnvironment(QStringLiteral("PN_CONSOLE_LOG_LEVEL"), QStringLiteral("4"));
    }

    static SProgramResult quit(CProgramRunner& runner)
    {
        runner.sendSignal(SIGTERM);
        return runner.finish(20000);
    }

    static void checkConsole(const SProgramResult& result)
    {
        QVERIFY(result.finished);
        QCOMPARE(result.exitCode, 0);
        const QStringList warnings = qtWarnings(result.standardOutput + result.standardError);
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
    }

    FakeApiServer m_server;
    std::unique_ptr<FakeApiBackend> m_backend;
    int m_userId = 0;
    int m_projectId = 0;
};

QTEST_MAIN(TestProgramConsole)
#include "test_program_console.moc"

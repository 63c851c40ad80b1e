// The main window of the real program under Xvfb, signed in by a token
// remembered in the Secret Service: a silent start shows nothing, a second
// start shows the main window at its size and title, and the left panel's
// sign-out ends the session, closes the window and brings the login window.
#include "core/settings/CSecretServiceStore.h"
#include "support/CProgramRunner.h"
#include "support/FakeApiBackend.h"
#include "support/FakeApiServer.h"
#include "support/ProgramWindows.h"
#include "support/SignOutClick.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <csignal>
#include <memory>

using namespace PN::Test;

namespace {

// xdotool's output, trimmed; empty when it fails (e.g. no window matches).
QString xdotool(const QStringList& arguments)
{
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), arguments);
    if (!tool.waitForFinished(20000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return {};
    return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}

// The mapped windows titled exactly "Pendulo".
QStringList visibleMainWindows()
{
    return ProgramWindows::search(
        {QStringLiteral("--onlyvisible"), QStringLiteral("--name"), QStringLiteral("^Pendulo$")});
}

QSize windowSize(const QString& id)
{
    static const QRegularExpression geometry(QStringLiteral("Geometry: (\\d+)x(\\d+)"));
    const auto match = geometry.match(xdotool({QStringLiteral("getwindowgeometry"), id}));
    return match.hasMatch() ? QSize(match.captured(1).toInt(), match.captured(2).toInt()) : QSize();
}

QPoint windowPosition(const QString& id)
{
    static const QRegularExpression position(QStringLiteral("Position: (-?\\d+),(-?\\d+)"));
    const auto match = position.match(xdotool({QStringLiteral("getwindowgeometry"), id}));
    return match.hasMatch() ? QPoint(match.captured(1).toInt(), match.captured(2).toInt()) : QPoint();
}

} // namespace

class TestMainWindowProgram : public QObject
{
    Q_OBJECT

    FakeApiServer m_server;
    std::unique_ptr<FakeApiBackend> m_backend;

    QByteArray log(const CProgramRunner& runner) const
    {
        QFile file(runner.logFilePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    void prepare(CProgramRunner& runner)
    {
        runner.setEnvironment(QStringLiteral("PN_API_SERVER_URL"), m_server.url().toString());
        runner.setEnvironment(QStringLiteral("PN_BREAKPAD_URL"), QStringLiteral("http://127.0.0.1:9/api/1/minidump/"));
        runner.setEnvironment(QStringLiteral("PN_DISABLE_SENDING_SETTINGS"), QStringLiteral("1"));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_server.start());
        m_backend = std::make_unique<FakeApiBackend>(&m_server);
        const int userId = m_backend->addUser(QStringLiteral("ann@example.com"), QStringLiteral("secret-1"),
                                              QStringLiteral("Ann Example"));
        m_backend->addProject(QStringLiteral("Apollo"), userId);
        m_backend->addProject(QStringLiteral("Gemini"), userId);
        // Remembered as the program remembers it: in the Secret Service.
        QVERIFY(CSecretServiceStore().store(QStringLiteral("remembered-access-token"), QStringLiteral("Pendulo token"),
                                            m_backend->issueToken(userId)) == CAbstractSecretStore::Outcome::Done);
    }

    void signedInByTheRememberedToken()
    {
        // A silent start signs in with the token and shows nothing.
        CProgramRunner first;
        prepare(first);
        QVERIFY(first.start({QStringLiteral("--start-minimized")}));
        QVERIFY(first.waitForLog("Auto-login finished, not showing main window", 60000));
        QVERIFY(!log(first).contains("Showing login dialog"));
        QVERIFY(!log(first).contains("Showing main window"));
        QVERIFY(visibleMainWindows().isEmpty());

        // A second start while signed in shows the main window.
        CProgramRunner second;
        const QProcessEnvironment env = first.environment();
        for (const QString& name : env.keys())
            second.setEnvironment(name, env.value(name));
        const SProgramResult handOver = second.run({}, 60000);
        QCOMPARE(handOver.exitCode, 0);
        QTRY_VERIFY_WITH_TIMEOUT(log(first).contains("Showing main window"), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(visibleMainWindows().size(), 1, 30000);
        const QString window = visibleMainWindows().first();
        QCOMPARE(xdotool({QStringLiteral("getwindowname"), window}), QStringLiteral("Pendulo"));
        // Xvfb adds no frame: 593 high, or the whole screen where that is lower.
        const int screenHeight = qEnvironmentVariableIntValue("PN_TEST_SCREEN_HEIGHT");
        const QSize expected(455, screenHeight > 0 ? std::min(screenHeight, 593) : 593);
        QTRY_COMPARE_WITH_TIMEOUT(windowSize(window), expected, 10000);
        QVERIFY(log(first).contains(
            QStringLiteral("Setting main window dimensions: 455 x %1").arg(expected.height()).toUtf8()));

        // Sign-out from the left panel's exit icon.
        m_server.clearRequests();
        clickSignOut({window, QRect(windowPosition(window), expected)});
        QVERIFY(m_server.waitForRequests("DELETE", QStringLiteral("/sessions/me"), 1, 30000));
        QTRY_VERIFY_WITH_TIMEOUT(log(first).contains("Showing login dialog after logout"), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!visibleMainWindows().contains(window), 30000);
        QVERIFY(log(first).contains("Closing main window"));

        first.sendSignal(SIGTERM);
        const SProgramResult result = first.finish(30000);
        QVERIFY(result.finished);
        QCOMPARE(result.exitCode, 0);
    }
};

QTEST_MAIN(TestMainWindowProgram)
#include "test_main_window_program.moc"

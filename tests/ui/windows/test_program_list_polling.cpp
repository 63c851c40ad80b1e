// With no push channel the program polls the project list about once a minute
// while it is the active application. A start that signs in by itself with
// the remembered token leaves its main window with the keyboard, so the list
// is polled from then on, as after a typed sign-in.
#include "support/ProgramWindows.h"
#include "tracking/manager/TrackedProgram.h"

#include <QElapsedTimer>

#include <cstdio>

using namespace PN::Test;

namespace {

const QString Projects = QStringLiteral("/projects");
// The initial request and two polls, a minute apart.
constexpr int ExpectedRequests = 3;
constexpr int PollTickMs = 60000;

// The login dialog is gone and the program's one visible window, the main
// window, has the keyboard.
bool mainWindowFocused(const QString& pid)
{
    const QStringList visible = ProgramWindows::search({QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), pid});
    return visible.size() == 1
        && ProgramWindows::focusedWindow() == visible.first();
}

} // namespace

class TestProgramListPolling : public QObject
{
    Q_OBJECT

private slots:
    void polledAfterAutomaticSignIn()
    {
        TrackedProgram program;
        if (QTest::currentTestFailed())
            return;
        // Also the threshold after which the program counts as left alone.
        program.runner.setEnvironment(QStringLiteral("PN_PROJECT_LIST_POLL_INTERVAL"), QStringLiteral("4000"));
        QVERIFY(program.runner.start({}));
        QVERIFY(program.runner.waitForLog("Logged in, about to show main window", 60000));
        QElapsedTimer signedIn;
        signedIn.start();

        // The application is active: its main window has the keyboard (the
        // focus passes through the closing login dialog on the way).
        const QString pid = QString::number(program.runner.process()->processId());
        QVERIFY(QTest::qWaitFor([&pid] { return mainWindowFocused(pid); }, 30000));
        QVERIFY(program.server.waitForRequests("GET", Projects, 1, 30000));

        // No input at all from here on, for far longer than the threshold.
        const bool polled =
            program.server.waitForRequests("GET", Projects, ExpectedRequests, (ExpectedRequests + 1) * PollTickMs);
        std::printf("GET %s: %lld requests in %lld s after the sign-in\n", qPrintable(Projects),
                    static_cast<long long>(program.server.requests("GET", Projects).size()),
                    static_cast<long long>(signedIn.elapsed() / 1000));
        QVERIFY2(polled, "the project list was not polled while the program was active");
        QVERIFY(mainWindowFocused(pid));
        QCOMPARE(program.quit().exitCode, 0);
    }
};

QTEST_MAIN(TestProgramListPolling)
#include "test_program_list_polling.moc"

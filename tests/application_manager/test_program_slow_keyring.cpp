// The real program with a remembered sign-in while the session's Secret
// Service (gnome-keyring) does not answer: the program runs and shows the
// login window at once (nothing when started minimized), and signs in once the
// keyring answers with the token.
#include "support/CProgramRunner.h"
#include "support/FakeApiBackend.h"
#include "support/FakeApiServer.h"
#include "support/HeldSecretService.h"
#include "support/SignedInStart.h"

#include <QFile>
#include <QTest>

#include <csignal>

using namespace PN::Test;

class TestProgramSlowKeyring : public QObject
{
    Q_OBJECT

private slots:
    void rememberedSignInWaitsForTheKeyring_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("shown");
        QTest::addColumn<QByteArray>("signedIn");
        QTest::newRow("normal") << QStringList() << QByteArray("Showing login dialog")
                                << QByteArray("Logged in, about to show main window");
        QTest::newRow("minimized") << QStringList{QStringLiteral("--start-minimized")} << QByteArray()
                                   << QByteArray("Auto-login finished, not showing main window");
    }

    void rememberedSignInWaitsForTheKeyring()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, shown);
        QFETCH(QByteArray, signedIn);
        FakeApiServer server;
        QVERIFY(server.start());
        FakeApiBackend backend(&server);
        const int userId = backend.addUser(QStringLiteral("ada@example.org"), QStringLiteral("pw-1"));
        CProgramRunner runner;
        runner.setEnvironment(QStringLiteral("PN_API_SERVER_URL"), server.url().toString());
        rememberSignIn(runner, backend.issueToken(userId), false);
        if (QTest::currentTestFailed())
            return;

        HeldSecretService held;
        QVERIFY(held.isHeld());
        QVERIFY(runner.start(arguments));
        // Well inside the keyring call's bound of 10 s: a program that waited
        // for the keyring would show nothing before it gave up.
        QVERIFY(runner.waitForLog("Event loop running", 6000));
        if (!shown.isEmpty())
            QVERIFY(runner.waitForLog(shown, 6000));
        QVERIFY(!logText(runner).contains("Logging in automatically"));

        held.release();
        QVERIFY(runner.waitForLog("Logging in automatically using saved credentials", 30000));
        QVERIFY(runner.waitForLog(signedIn, 30000));
        const QByteArray text = logText(runner);
        QVERIFY(!text.contains("The desktop secret store is not available"));
        QCOMPARE(text.contains("Showing login dialog"), !shown.isEmpty());

        runner.sendSignal(SIGTERM);
        const SProgramResult result = runner.finish(20000);
        QVERIFY(result.finished);
        QCOMPARE(result.exitCode, 0);
    }

private:
    static QByteArray logText(const CProgramRunner& runner)
    {
        QFile file(runner.logFilePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

QTEST_GUILESS_MAIN(TestProgramSlowKeyring)
#include "test_program_slow_keyring.moc"

// The real program while the desktop's Secret Service owns its name and never
// answers (a fake on the test's bus; nothing answers later either, unlike a
// stopped gnome-keyring): with Remember Me on and no token remembered, the
// login dialog takes a typed sign-in, the tray item registers and its menu
// starts tracking, the store is given up once after its bound and the user is
// told that the sign-in is not remembered, and a SIGTERM quits cleanly.
#include "support/CMemorySecretStore.h"
#include "support/CProgramRunner.h"
#include "support/CSilentSecretService.h"
#include "support/FakeApiBackend.h"
#include "support/FakeApiServer.h"
#include "support/FakeStatusNotifierWatcher.h"
#include "support/ProgramWindows.h"
#include "support/SignedInStart.h"

#include <QTest>

#include <csignal>
#include <memory>

using namespace PN::Test;

namespace {

const QString kEmail = QStringLiteral("ada@example.org");
const QString kPassword = QStringLiteral("pw-1");
const QString kProject = QStringLiteral("Apollo");
const QByteArray kGivenUp = "The desktop secret store is not available (no answer within 10000 ms)";
// A store's first call to the service: it reads the service's properties.
const QString kOpened = QStringLiteral("org.freedesktop.DBus.Properties.GetAll /org/freedesktop/secrets");
const QByteArray kToldNotRemembered =
    "Told the user: \"No keyring is available, so your sign-in will not be remembered next time.\"";

} // namespace

class TestProgramSilentKeyring : public QObject
{
    Q_OBJECT

private slots:
    void signInGoesOnWhileTheKeyringNeverAnswers()
    {
        FakeApiServer server;
        QVERIFY(server.start());
        FakeApiBackend backend(&server);
        const int userId = backend.addUser(kEmail, kPassword);
        const int projectId = backend.addProject(kProject, userId);
        CProgramRunner runner;
        runner.setEnvironment(QStringLiteral("PN_API_SERVER_URL"), server.url().toString());
        {
            // Written before the silent service takes the name: no token in any store.
            CSettingList settings(settingsFile(runner), std::make_shared<CMemorySecretStore>());
            prepareStart(settings, false);
        }
        FakeStatusNotifierWatcher watcher;
        QVERIFY(watcher.start());
        CSilentSecretService keyring;
        QVERIFY(keyring.start());

        QVERIFY(runner.start({}));
        QVERIFY(runner.waitForLog("Showing login dialog", 30000));
        const ProgramWindows windows(runner.processId());
        const SProgramWindow login = windows.waitAndFocus(LoginDialogSize);
        QVERIFY(login.isValid());
        // The e-mail edit has the focus; Return moves on to the password, and
        // there Return signs in (Remember Me is ticked).
        QVERIFY(ProgramWindows::typeAndReturn(login, kEmail));
        QVERIFY(ProgramWindows::typeAndReturn(login, kPassword));
        QVERIFY(runner.waitForLog("Logged in, about to show main window", 30000));
        // It was asked, and it answers nothing: the sign-in needed no answer.
        QVERIFY2(!keyring.calls().isEmpty(), "the program never asked the secret store");

        // The main thread serves the tray: the menu lists the user's project
        // and a click on it starts tracking.
        QVERIFY(watcher.waitForItem(30000));
        QVERIFY(clickTrayEntry(watcher, kProject));
        QVERIFY(runner.waitForLog(QStringLiteral("Tracking started (project id: %1)").arg(projectId).toUtf8(), 30000));

        // The call's bound ends the wait for the store, for the rest of the
        // run; the menu still answers after it.
        QVERIFY(runner.waitForLog(kGivenUp, 30000));
        QVERIFY(watcher.menu().has_value());
        const bool told = runner.waitForLog(kToldNotRemembered, 30000);

        runner.sendSignal(SIGTERM);
        const SProgramResult result = runner.finish(20000);
        QVERIFY(keyring.isRunning());
        QVERIFY(result.finished);
        QCOMPARE(result.exitCode, 0);
        const qsizetype signedIn = result.logText.indexOf("Logged in, about to show main window");
        // The sign-in needed no answer: it was done while the store still waited.
        QVERIFY2(signedIn >= 0 && signedIn < result.logText.indexOf(kGivenUp), "the sign-in waited for the store");
        // One store for the settings and the users' tokens: it opened the
        // service once, and gave up once. A second store would open it again
        // as the sign-in stores the user's token, long before the quit.
        const QStringList calls = keyring.calls();
        QVERIFY2(calls.count(kOpened) == 1, qPrintable(calls.join(QLatin1Char('\n'))));
        QCOMPARE(result.logText.count(kGivenUp), 1);
        // Told after the sign-in that asked to be remembered, and once only.
        QVERIFY(told);
        QCOMPARE(result.logText.count(kToldNotRemembered), 1);
        QVERIFY(result.logText.indexOf(kToldNotRemembered) > signedIn);
    }
};

QTEST_GUILESS_MAIN(TestProgramSilentKeyring)
#include "test_program_silent_keyring.moc"

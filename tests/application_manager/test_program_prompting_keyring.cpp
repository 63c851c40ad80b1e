// The real program with the desktop's real keyring when the keyring has to ask
// the user: locked at the start, no keyring yet, a prompt answered late or
// refused, a daemon restarted under the program before a sign-out. The user's
// answer is waited for as long as it takes (a call cancelled under a prompt
// dismisses it, which makes gnome-keyring abort), a remembered session in a
// locked keyring is found, a session the keyring did not take is told to the
// user, and a signed-out session is never signed in again by a later start.
#include "core/settings/CSetting.h"
#include "core/settings/CSettingList.h"
#include "core/settings/SettingIds.h"
#include "support/CProgramRunner.h"
#include "support/CPromptingKeyring.h"
#include "support/FakeApiBackend.h"
#include "support/FakeApiServer.h"
#include "support/ProgramWindows.h"
#include "support/SignOutClick.h"
#include "support/SignedInStart.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTest>

#include <csignal>

using namespace PN::Test;
using EPrompt = CPromptingKeyring::EPrompt;

namespace {

const QString kEmail = QStringLiteral("ada@example.org");
const QString kPassword = QStringLiteral("pw-1");
const QString kKeyringPassword = QStringLiteral("keyring-pw");
// Well past the program's bound for a Secret Service call (10 s): a program
// that counted the user's time against it cancels the prompt before this.
constexpr int kUserTakesMs = 20000;

const CPromptingKeyring::Attributes kRememberedToken{{QStringLiteral("application"), QStringLiteral("pendulo")},
                                                     {QStringLiteral("setting"),
                                                      QStringLiteral("remembered-access-token")}};
// The signed-in user's own token, which a sign-in stores beside the remembered one.
const CPromptingKeyring::Attributes kUserToken{{QStringLiteral("application"), QStringLiteral("pendulo")},
                                               {QStringLiteral("setting"), QStringLiteral("user-access-token:") + kEmail}};

} // namespace

class TestProgramPromptingKeyring : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void lockedKeyringAtStart_data();
    void lockedKeyringAtStart();
    void noKeyringAnsweredLate();
    void promptRefusedAtSignIn_data();
    void promptRefusedAtSignIn();
    void signInAgainAfterKeyringRestart();
    void signOutOfflineAfterKeyringRestart_data();
    void signOutOfflineAfterKeyringRestart();

private:
    QByteArray logText() const
    {
        QFile file(m_runner->logFilePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Settings of a user who asked to be remembered; the token, when given,
    // goes to the keyring (unlocked then).
    void prepareSettings(const QString& token);
    // Starts the program with nothing remembered yet and types the e-mail and
    // the password into its login dialog.
    void signInByTyping();
    // The prompt stays up and the daemon runs while the user takes their time.
    void userTakesTheirTime(EPrompt prompt);
    // Empty when no prompt came for ms while the daemon ran; else what was seen.
    QString noPromptFor(int ms) const;
    void quitProgram();
    // Signed in by typing with the keyring unlocked, the session's token
    // stored; the daemon then restarted (its keyring locked) under the
    // program, and the main window's sign-out clicked. Returns the token.
    QString signOutAfterKeyringRestart(bool serverAnswers);
    // The token of the user's latest session at the server.
    QString latestToken() const
    {
        const QStringList tokens = m_backend->users().value(m_userId).tokens;
        return tokens.isEmpty() ? QString() : tokens.last();
    }
    // Starts the program again, its log of the run before kept aside.
    void startAgain();

    std::unique_ptr<FakeApiServer> m_server;
    std::unique_ptr<FakeApiBackend> m_backend;
    std::unique_ptr<CProgramRunner> m_runner;
    std::unique_ptr<CPromptingKeyring> m_keyring;
    int m_userId = 0;
};

void TestProgramPromptingKeyring::init()
{
    m_server = std::make_unique<FakeApiServer>();
    QVERIFY(m_server->start());
    m_backend = std::make_unique<FakeApiBackend>(m_server.get());
    m_userId = m_backend->addUser(kEmail, kPassword);
    m_runner = std::make_unique<CProgramRunner>();
    m_runner->setEnvironment(QStringLiteral("PN_API_SERVER_URL"), m_server->url().toString());
    m_runner->setEnvironment(QStringLiteral("PN_DISABLE_SENDING_SETTINGS"), QStringLiteral("YES"));
    // Each case keeps its keyrings apart.
    const QString dataHome = QDir::tempPath() + QStringLiteral("/keyring-")
        + QString::fromUtf8(QTest::currentTestFunction()) + QString::fromUtf8(QTest::currentDataTag());
    QDir(dataHome).removeRecursively();
    QVERIFY(QDir().mkpath(dataHome));
    m_keyring = std::make_unique<CPromptingKeyring>(dataHome);
}

void TestProgramPromptingKeyring::cleanup()
{
    if (m_runner && m_runner->process() && m_runner->process()->state() != QProcess::NotRunning) {
        m_runner->sendSignal(SIGKILL);
        m_runner->finish(20000);
    }
    if (m_keyring && m_keyring->isRunning() && QTest::currentTestFailed())
        qWarning("keyring daemon output:\n%s", qPrintable(m_keyring->errorOutput()));
    if (m_runner && QTest::currentTestFailed()) {
        // What the program made of the keyring's answers.
        QByteArrayList lines;
        for (const QByteArray& line : logText().split('\n')) {
            const QByteArray lower = line.toLower();
            if (lower.contains("secret") || lower.contains("keyring") || lower.contains("told the user"))
                lines << line;
        }
        qWarning("the program's keyring lines:\n%s", lines.join('\n').constData());
    }
    m_keyring.reset();
    m_runner.reset();
}

void TestProgramPromptingKeyring::prepareSettings(const QString& token)
{
    if (!token.isEmpty()) {
        rememberSignIn(*m_runner, token, false);
        // As the program's own sign-in leaves it.
        QSettings settings(m_runner->configDir() + QStringLiteral("/Pendulo/settings.ini"), QSettings::IniFormat);
        settings.setValue(QStringLiteral("remembered-email"), kEmail);
        return;
    }
    const QString dir = m_runner->configDir() + QStringLiteral("/Pendulo");
    QVERIFY(QDir().mkpath(dir));
    QSettings settings(dir + QStringLiteral("/settings.ini"), QSettings::IniFormat);
    settings.setValue(QStringLiteral("show-tour"), false);
    settings.setValue(QStringLiteral("remember-me"), true);
    settings.setValue(QStringLiteral("activity-description-on-tracking-start"), false);
    settings.setValue(QStringLiteral("activity-description-on-tracking-end"), false);
    settings.sync();
    QCOMPARE(settings.status(), QSettings::NoError);
}

void TestProgramPromptingKeyring::signInByTyping()
{
    prepareSettings(QString());
    QVERIFY(m_runner->start({}));
    QVERIFY(m_runner->waitForLog("Showing login dialog", 30000));
    ProgramWindows windows(m_runner->process()->processId());
    const SProgramWindow login = windows.waitAndFocus(LoginDialogSize);
    QVERIFY(login.isValid());
    QVERIFY(ProgramWindows::typeAndReturn(login, kEmail));
    QVERIFY(ProgramWindows::typeAndReturn(login, kPassword));
    QVERIFY(m_runner->waitForLog("Logged in, about to show main window", 30000));
}

void TestProgramPromptingKeyring::userTakesTheirTime(EPrompt prompt)
{
    const std::optional<CPromptingKeyring::SPrompt> shown = m_keyring->prompt();
    QVERIFY(shown && shown->kind == prompt);
    // Waited for on purpose: this is the user's time, and the check is that
    // nothing ends the prompt meanwhile. A look the display did not answer
    // (xdotool warns) tells nothing either way.
    const bool ended = QTest::qWaitFor(
        [&] { return !m_keyring->isRunning() || m_keyring->isShown(shown->window) == false; }, kUserTakesMs);
    if (ended && m_keyring->isRunning()) {
        const std::optional<CPromptingKeyring::SPrompt> now = m_keyring->prompt();
        qWarning() << "the prompt window" << shown->window << "closed; shown now:"
                   << (now ? int(now->kind) : -1) << (now ? now->window : QString());
    }
    QVERIFY2(!ended, m_keyring->isRunning() ? "the prompt was taken away" : "the keyring daemon ended");
    QCOMPARE(m_keyring->isShown(shown->window), std::optional<bool>(true));
    QVERIFY(m_runner->process()->state() == QProcess::Running);
}

QString TestProgramPromptingKeyring::noPromptFor(int ms) const
{
    // Waited for on purpose: nothing may come meanwhile. A look the display did
    // not answer (xdotool warns) tells nothing either way, so at least one look
    // must have seen the display without a prompt.
    bool seen = false;
    QString fault;
    (void)QTest::qWaitFor(
        [&] {
            if (!m_keyring->isRunning())
                fault = QStringLiteral("the keyring daemon ended");
            else if (const std::optional<CPromptingKeyring::SPrompt> shown = m_keyring->prompt(); !shown)
                return false;
            else if (shown->kind != EPrompt::None)
                fault = QStringLiteral("a prompt came");
            else
                seen = true;
            return !fault.isEmpty();
        },
        ms);
    if (fault.isEmpty() && !seen)
        fault = QStringLiteral("the display could not be seen");
    return fault;
}

void TestProgramPromptingKeyring::quitProgram()
{
    m_runner->sendSignal(SIGTERM);
    const SProgramResult result = m_runner->finish(30000);
    QVERIFY(result.finished);
    QCOMPARE(result.exitCode, 0);
}

void TestProgramPromptingKeyring::lockedKeyringAtStart_data()
{
    QTest::addColumn<bool>("unlock");
    QTest::newRow("unlocked 20 s later") << true;
    QTest::newRow("unlock refused") << false;
}

// A remembered session in a keyring that is locked when the program starts:
// the keyring asks to be unlocked; the login dialog is up meanwhile, and the
// program signs in by itself once the user unlocks, however late. A refusal
// leaves the login dialog, which says why.
void TestProgramPromptingKeyring::lockedKeyringAtStart()
{
    QFETCH(bool, unlock);
    QVERIFY(m_keyring->startUnlocked(kKeyringPassword));
    prepareSettings(m_backend->issueToken(m_userId));
    if (QTest::currentTestFailed())
        return;
    QVERIFY(m_keyring->stop());
    QVERIFY(m_keyring->start());

    QVERIFY(m_runner->start({}));
    QVERIFY(m_keyring->waitForPrompt(EPrompt::Unlock, 30000));
    QVERIFY(m_runner->waitForLog("Showing login dialog", 30000));
    userTakesTheirTime(EPrompt::Unlock);
    if (QTest::currentTestFailed())
        return;
    // Nothing was given up on while the user had not answered.
    QByteArray log = logText();
    QVERIFY2(!log.contains("not tried"), log.constData());
    QVERIFY2(!log.contains("The desktop secret store is not available"), log.constData());

    if (unlock) {
        QVERIFY(m_keyring->answerUnlock(kKeyringPassword));
        QVERIFY(m_runner->waitForLog("Logging in automatically using saved credentials", 30000));
        QVERIFY(m_runner->waitForLog("Logged in, about to show main window", 30000));
        QVERIFY(m_server->requests("POST", QStringLiteral("/sessions")).isEmpty());
    } else {
        QVERIFY(m_keyring->cancelPrompt());
        QVERIFY(m_runner->waitForLog("Told the user: \"The keyring stayed locked, so the remembered sign-in was not "
                                     "used.\"",
                                     30000));
        log = logText();
        QVERIFY2(log.contains("not tried: the secret store could not be read (the user dismissed the keyring's "
                              "prompt)"),
                 log.constData());
        // One answer for both secrets read at the start: no second prompt.
        const QString seen = noPromptFor(3000);
        QVERIFY2(seen.isEmpty(), qPrintable(seen));
        QVERIFY(!logText().contains("Logging in automatically"));
    }
    QVERIFY(m_keyring->isRunning());
    quitProgram();
    QVERIFY(m_keyring->isRunning());
    QVERIFY(!m_keyring->hasCrashed());
}

// No keyring at all: the first secret written asks for a new keyring's
// password. Answered 20 s later, the token is stored, and the next start signs
// in by itself.
void TestProgramPromptingKeyring::noKeyringAnsweredLate()
{
    QVERIFY(m_keyring->start());
    signInByTyping();
    if (QTest::currentTestFailed())
        return;
    QVERIFY(m_keyring->waitForPrompt(EPrompt::NewKeyring, 30000));
    userTakesTheirTime(EPrompt::NewKeyring);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(m_keyring->answerNewKeyring(kKeyringPassword));

    // Both secrets of the sign-in share the one answer.
    QVERIFY(QTest::qWaitFor([&] {
        const auto items = m_keyring->items(kRememberedToken);
        return items.size() == 1 && items.first().secret && !items.first().secret->isEmpty();
    }, 30000));
    QVERIFY(QTest::qWaitFor([&] {
        return m_keyring->items(kUserToken).size() == 1;
    }, 30000));
    const auto stored = m_keyring->items(kRememberedToken).first();
    QCOMPARE(stored.label, QStringLiteral("Pendulo: remembered access token"));
    QCOMPARE(stored.schema, QStringLiteral("org.pendulo.Pendulo.Setting"));
    QVERIFY(!m_keyring->waitForPrompt(EPrompt::NewKeyring, 1000));
    QByteArray log = logText();
    QVERIFY2(!log.contains("did not take") && !log.contains("Told the user"), log.constData());
    QVERIFY(m_keyring->isRunning());
    quitProgram();
    if (QTest::currentTestFailed())
        return;

    const int signIns = int(m_server->requests("POST", QStringLiteral("/sessions")).size());
    QVERIFY(m_runner->start({}));
    QVERIFY(m_runner->waitForLog("Logging in automatically using saved credentials", 30000));
    QVERIFY(m_runner->waitForLog("Logged in, about to show main window", 30000));
    QCOMPARE(int(m_server->requests("POST", QStringLiteral("/sessions")).size()), signIns);
    quitProgram();
    QVERIFY(m_keyring->isRunning());
    QVERIFY(!m_keyring->hasCrashed());
}

void TestProgramPromptingKeyring::promptRefusedAtSignIn_data()
{
    QTest::addColumn<bool>("keyringExists");
    QTest::addColumn<QByteArray>("told");
    QTest::newRow("unlock refused")
        << true << QByteArray("The keyring was not unlocked, so your sign-in will not be remembered next time.");
    QTest::newRow("no keyring, its creation refused")
        << false << QByteArray("No keyring was created, so your sign-in will not be remembered next time.");
}

// The user cancels the keyring's prompt at the sign-in, the one to unlock a
// locked keyring or the one to create the first: the daemon lives on, no
// second prompt follows for the other secret of the sign-in, the program works
// on, and the user is told that the session is not remembered, and why.
void TestProgramPromptingKeyring::promptRefusedAtSignIn()
{
    QFETCH(bool, keyringExists);
    QFETCH(QByteArray, told);
    if (keyringExists) {
        QVERIFY(m_keyring->startUnlocked(kKeyringPassword));
        QVERIFY(m_keyring->stop());
    }
    QVERIFY(m_keyring->start());
    signInByTyping();
    if (QTest::currentTestFailed())
        return;
    QVERIFY(m_keyring->waitForPrompt(keyringExists ? EPrompt::Unlock : EPrompt::NewKeyring, 30000));
    QVERIFY(m_keyring->cancelPrompt());

    QVERIFY(m_runner->waitForLog("Told the user: \"" + told + '"', 30000));
    // 15 s: well past the bound of a Secret Service call.
    const QString seen = noPromptFor(15000);
    QVERIFY2(seen.isEmpty(), qPrintable(seen));
    const QByteArray log = logText();
    QVERIFY2(log.contains("the user dismissed the keyring's prompt"), log.constData());
    QCOMPARE(log.count("Told the user"), 1);
    QVERIFY2(!log.contains("The desktop secret store is not available"), log.constData());
    // The program works on: the main window's project list came.
    QVERIFY(m_runner->waitForLog("Logged in, about to show main window", 1000));
    quitProgram();
    QVERIFY(!m_keyring->hasCrashed());
}

QString TestProgramPromptingKeyring::signOutAfterKeyringRestart(bool serverAnswers)
{
    QString token;
    [&] {
        QVERIFY(m_keyring->startUnlocked(kKeyringPassword));
        signInByTyping();
        if (QTest::currentTestFailed())
            return;
        token = latestToken();
        QVERIFY(!token.isEmpty());
        QVERIFY(QTest::qWaitFor([&] {
            const auto items = m_keyring->items(kRememberedToken);
            return items.size() == 1 && items.first().secret == token;
        }, 30000));
        // Both of the sign-in's writes are done before the daemon goes (a
        // write that the restart cuts off is another case).
        const auto userTokenStored = [&] {
            const auto items = m_keyring->items(kUserToken);
            return items.size() == 1 && items.first().secret && !items.first().secret->isEmpty();
        };
        if (!QTest::qWaitFor(userTokenStored, 30000)) {
            // What the keyring holds and shows says which write stood still.
            const auto items = m_keyring->items(kUserToken);
            const char* state = items.isEmpty() ? "" : items.first().secret ? " (readable)" : " (locked)";
            QFAIL(qPrintable(QStringLiteral("the user's token was not stored: %1 item(s)%2; prompt shown: %3")
                                 .arg(items.size())
                                 .arg(QString::fromLatin1(state))
                                 .arg(int(m_keyring->shownPrompt()))));
        }
        QVERIFY(m_keyring->restart());
        const QList<CPromptingKeyring::SItem> locked = m_keyring->items(kRememberedToken);
        QCOMPARE(locked.size(), 1);
        QVERIFY(!locked.first().secret);

        const QByteArray signedOut = serverAnswers ? "Logged out successfully" : "Offline log out executed";
        if (!serverAnswers) {
            // Nothing reaches the server: the token stays valid there.
            m_server->setReply("*", QStringLiteral("/*"), SScriptedReply::dropConnection());
            QVERIFY(m_runner->waitForLog("Application is offline", 60000));
        }
        const SProgramWindow mainWindow = ProgramWindows(m_runner->processId()).waitFor(MainWindowSize);
        QVERIFY2(mainWindow.isValid(), "the main window is not shown");
        clickSignOut(mainWindow);
        QVERIFY(m_runner->waitForLog(signedOut, 30000));
        QVERIFY(m_runner->waitForLog("Showing login dialog after logout", 30000));
        // The restarted daemon is asked to remove the session's token, and
        // asks to be unlocked first.
        QVERIFY(m_keyring->waitForPrompt(EPrompt::Unlock, 30000));
    }();
    return token;
}

void TestProgramPromptingKeyring::startAgain()
{
    const QString log = m_runner->logFilePath();
    QFile::remove(log + QStringLiteral(".before"));
    QVERIFY(QFile::rename(log, log + QStringLiteral(".before")));
    QVERIFY(m_runner->start({}));
}

namespace {
QString tokenOf(const SRecordedRequest& request)
{
    return request.query.queryItemValue(QStringLiteral("access_token"));
}
} // namespace

// The keyring daemon restarted while the user was signed in: the sign-out
// takes the old token out of the restarted daemon once it is unlocked, the
// next sign-in's token goes there, and the next start signs in with it.
void TestProgramPromptingKeyring::signInAgainAfterKeyringRestart()
{
    const QString oldToken = signOutAfterKeyringRestart(true);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(m_keyring->answerUnlock(kKeyringPassword));
    QVERIFY(QTest::qWaitFor([&] { return m_keyring->items(kRememberedToken).isEmpty(); }, 30000));

    // The login dialog still holds the address: Return moves on to the password.
    const SProgramWindow login = ProgramWindows(m_runner->processId()).waitAndFocus(LoginDialogSize);
    QVERIFY(login.isValid());
    ProgramWindows::keys({QStringLiteral("Return")});
    QVERIFY(ProgramWindows::typeAndReturn(login, kPassword));
    QVERIFY(QTest::qWaitFor([&] { return logText().count("Logged in, about to show main window") == 2; }, 30000));
    const QString newToken = latestToken();
    QVERIFY(newToken != oldToken);
    QVERIFY(QTest::qWaitFor([&] {
        const auto items = m_keyring->items(kRememberedToken);
        return items.size() == 1 && items.first().secret == newToken;
    }, 30000));
    const QByteArray log = logText();
    QVERIFY2(!log.contains("The desktop secret store is not available") && !log.contains("Told the user"),
             log.constData());
    quitProgram();
    if (QTest::currentTestFailed())
        return;

    m_server->clearRequests();
    startAgain();
    QVERIFY(m_runner->waitForLog("Logging in automatically using saved credentials", 30000));
    QVERIFY(m_runner->waitForLog("Logged in, about to show main window", 30000));
    QVERIFY(m_server->requests("POST", QStringLiteral("/sessions")).isEmpty());
    const QList<SRecordedRequest> checks = m_server->requests("GET", QStringLiteral("/users/me"));
    QVERIFY(!checks.isEmpty());
    QCOMPARE(tokenOf(checks.first()), newToken);
    quitProgram();
    QVERIFY(!m_keyring->hasCrashed());
}

void TestProgramPromptingKeyring::signOutOfflineAfterKeyringRestart_data()
{
    QTest::addColumn<bool>("unlock");
    QTest::newRow("unlocked") << true;
    QTest::newRow("unlock refused") << false;
}

// The keyring daemon restarted while the user was signed in, and the sign-out
// made while the server cannot be reached (so the session's token stays valid
// there): whatever the user answers the keyring, the next start, with the
// keyring unlocked and the server back, does not sign that session in. When
// the token could not be removed, the user is told.
void TestProgramPromptingKeyring::signOutOfflineAfterKeyringRestart()
{
    QFETCH(bool, unlock);
    const QString oldToken = signOutAfterKeyringRestart(false);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(unlock ? m_keyring->answerUnlock(kKeyringPassword) : m_keyring->cancelPrompt());
    bool told = false;
    if (unlock) {
        QVERIFY(QTest::qWaitFor([&] { return m_keyring->items(kRememberedToken).isEmpty(); }, 30000));
    } else {
        // Said at once, in the sign-in window of a user without the server.
        told = m_runner->waitForLog(
            "Told the user: \"The keyring could not forget your sign-in, so Remember Me was turned off.\"", 30000);
        QCOMPARE(m_keyring->items(kRememberedToken).size(), 1);
    }
    quitProgram();
    if (QTest::currentTestFailed())
        return;

    // The next session of the desktop: its keyring unlocked, the server there.
    QVERIFY(m_keyring->stop());
    QVERIFY(m_keyring->startUnlocked(kKeyringPassword));
    m_server->clearAllReplies();
    m_server->clearRequests();
    startAgain();
    QVERIFY(m_runner->waitForLog("Showing login dialog", 30000));
    QVERIFY(m_server->waitForRequests("GET", QStringLiteral("/ping"), 1, 60000));
    // Waited for on purpose: a remembered token is tried as soon as the
    // keyring answers, within a second or two of the start.
    QVERIFY2(!m_runner->waitForLog("Logging in automatically", 10000), "the signed-out session was signed in");
    quitProgram();
    for (const SRecordedRequest& check : m_server->requests("GET", QStringLiteral("/users/me")))
        QVERIFY(tokenOf(check) != oldToken);
    QVERIFY2(unlock || told, "the user was not told that the sign-out's token stayed in the keyring");
    // Remember Me stays the user's choice where the token went.
    QSettings settings(m_runner->configDir() + QStringLiteral("/Pendulo/settings.ini"), QSettings::IniFormat);
    QCOMPARE(settings.value(QStringLiteral("remember-me")).toBool(), unlock);
    QVERIFY(!m_keyring->hasCrashed());
}

QTEST_MAIN(TestProgramPromptingKeyring)
#include "test_program_prompting_keyring.moc"

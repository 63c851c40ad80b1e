// The user session against the fake API server, with the real settings, the
// Secret Service on the test's bus and a real database file: the three kinds
// of sign-in, sign-out, session expiry, the signal orders, the avatar, and
// where the access token may and may not end up.
#include "UserTestSupport.h"

#include "core/server/CGetProjectListRequest.h"
#include "core/settings/CSetting.h"
#include "core/settings/SettingCores.h"
#include "support/LogCapture.h"
#include "support/OfflineSignIn.h"
#include "support/UserFixture.h"

#include <QRegularExpression>
#include <QSettings>
#include <QTcpServer>

using namespace PN::Test;
using namespace PN::Core::Settings;
using namespace UserTest;

namespace {

const QString kEmail = QStringLiteral("ada@example.org");
const QString kPassword = QStringLiteral("correct horse");

// A missing entry and an entry holding an empty value both come back as an empty string, so a test
// that must prove an entry is gone asks keyringHas() instead.
QString keyringValue(const QString& entry)
{
    CSecretServiceStore store;
    const auto found = store.lookup(entry);
    return found.status == CAbstractSecretStore::Status::Found ? found.value : QString();
}

// Judges by the lookup status, not by the value, so an entry with an empty value still counts as
// present.
bool keyringHas(const QString& entry)
{
    CSecretServiceStore store;
    return store.lookup(entry).status == CAbstractSecretStore::Status::Found;
}

// Goes through QPixmap and back because the user's avatar is compared after the same toImage()
// step. QPixmap needs the application object, so call this from a running test, not from a static
// initializer.
QImage defaultAvatarImage()
{
    return QPixmap(defaultAvatarPath).toImage();
}

} // namespace

// Qt Test runs init() and cleanup() around each test function and each data row, so no test builds
// on the session, requests or signals of the one before. The pattern is to set up the state, clear
// the request list, attach recorders and spies, act, then compare.
class TestUserSession : public QObject
{
    Q_OBJECT

private:
    // Owned here and rebuilt by init(); null between tests. The server, communicator, settings,
    // database and user under test are all reached through it.
    std::unique_ptr<UserFixture> f;
    // The id the fake backend gave the account in init(). It is the expected user id and avatar
    // name, and the key for issuing and revoking tokens on the server side.
    int m_userId = 0;

    // Reads the current token. A test that checks it after a sign-out must copy it first, because
    // signing out through the server leaves the token empty.
    QString token() const { return f->user->accessToken(); }

    // Signed in offline with the password of an earlier online sign-in, whose
    // token the server still knows (the offline sign-out does not end it).
    void signInOfflineAfterOnline()
    {
        // The online sign-in comes first because an offline one is refused for an address that
        // never signed in here. A failing QVERIFY returns only from this helper, so the calling
        // test carries on and fails at its own later checks.
        QVERIFY(f->signIn(kEmail, kPassword));
        // Must come before logout(): with the server available, logout() would send DELETE
        // /sessions/me and the token would not stay valid for a later confirmation.
        f->availability->setAvailable(false);
        f->user->logout();
        // No wait is needed, since the offline sign-out finishes inside logout().
        QVERIFY(!f->user->isAuthenticated());
        QVERIFY(PN::Test::signInOffline(*f->user, kEmail, kPassword));
    }

private slots:
    void init()
    {
        f = std::make_unique<UserFixture>();
        // The keyring is reached through its own service and not through the fixture, so an entry
        // written by an earlier test could still be there and satisfy a check too early.
        CSecretServiceStore().remove(QStringLiteral("user-access-token:") + kEmail);
        m_userId = f->backend.addUser(kEmail, kPassword, QStringLiteral("Ada"));
        f->createUser();
    }

    // Qt Test calls this after a failed test as well, so the old fixture is gone before init()
    // builds the next one.
    void cleanup() { f.reset(); }

    void passwordSignInWritesRecordsAndKeepsTokenSecret()
    {
        // Capturing starts before the sign-in so that the search for the token and password at the
        // end covers what the sign-in itself logs.
        LogCapture log;
        QVERIFY(f->signIn(kEmail, kPassword));

        const auto posts = f->server.requests("POST", QStringLiteral("/sessions"));
        QCOMPARE(posts.size(), 1);
        const QString accessToken = token();
        // An empty token would equal what keyringValue() returns for a missing entry, and the
        // keyring comparisons below would then prove nothing.
        QVERIFY(!accessToken.isEmpty());
        QVERIFY(f->user->isAuthenticated());
        QCOMPARE(f->user->userId(), m_userId);
        QCOMPARE(f->user->email(), kEmail);

        // Settings: the remembered e-mail in the file, the token in the keyring only.
        QCOMPARE(f->settings->setting(RememberedEmail)->value().toString(), kEmail);
        // Polled, because the keyring entry may appear only after the sign-in has finished.
        QTRY_COMPARE(keyringValue(QStringLiteral("remembered-access-token")), accessToken);
        QTRY_COMPARE(keyringValue(QStringLiteral("user-access-token:") + kEmail), accessToken);
        // Looks into the settings file by its raw keys, apart from the settings object, to show
        // which values were really stored there.
        QSettings ini(f->settingsPath(), QSettings::IniFormat);
        QCOMPARE(ini.value(QStringLiteral("remembered-email")).toString(), kEmail);
        QVERIFY(!ini.contains(QStringLiteral("remembered-access-token")));

        // Closed before queryRows() and databaseDump() open the file by its path. From here on
        // this test must not use the fixture's database.
        f->closeDatabase();
        // "users": the address with a local time and its offset.
        const auto users = queryRows(f->databasePath(), QStringLiteral("SELECT email, logged FROM users"));
        QCOMPARE(users.size(), 1);
        QCOMPARE(users[0][0].toString(), kEmail);
        // Accepts 2024-05-01T09:30:00+02:00 or the same time ending in Z. A time without an offset
        // or with fractions of a second does not match.
        const QRegularExpression isoWithOffset(
            QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d(Z|[+-]\\d\\d:\\d\\d)$"));
        QVERIFY2(isoWithOffset.match(users[0][1].toString()).hasMatch(), qPrintable(users[0][1].toString()));

        // The record: an empty token BLOB, the server's id, a slow salted check.
        const auto record = queryRows(
            f->databasePath(),
            QStringLiteral("SELECT typeof(token), length(token), id, name, password_hash FROM \"%1_user_data\"").arg(kEmail));
        QCOMPARE(record.size(), 1);
        // The type has to be checked as well as the length: for NULL the length is NULL too,
        // toInt() turns that into 0, and the next check alone would pass.
        QCOMPARE(record[0][0].toString(), QStringLiteral("blob"));
        QCOMPARE(record[0][1].toInt(), 0);
        QCOMPARE(record[0][2].toInt(), m_userId);
        QCOMPARE(record[0][3].toString(), QStringLiteral("Ada"));
        // The stored check has four parts split by dollar signs: the scheme name, the iteration
        // count, the salt in Base64 and the derived value. Base64 does not use the dollar sign, so
        // the split is unambiguous.
        const QStringList check = record[0][4].toString().split(QLatin1Char('$'));
        QCOMPARE(check.size(), 4);
        QCOMPARE(check[0], QStringLiteral("pbkdf2-sha256"));
        QVERIFY(check[1].toInt() >= 200000);
        // The salt is measured after decoding: 16 bytes take 24 characters in padded Base64, so
        // the text length would be the wrong number.
        QCOMPARE(QByteArray::fromBase64(check[2].toLatin1()).size(), 16);
        QVERIFY(!record[0][4].toString().contains(kPassword));
        // value(0) on an empty result gives a default instead of reading out of range, so a
        // missing row becomes 0 and fails the comparison with 2 rather than crashing.
        QCOMPARE(queryRows(f->databasePath(), QStringLiteral("SELECT version FROM metadata WHERE \"table\" = '%1_user_data'")
                                                  .arg(kEmail))
                     .value(0)
                     .value(0)
                     .toInt(),
                 2);

        // The token and the password appear in no log line, file or table.
        const QString logText = log.texts().join(QLatin1Char('\n'));
        QVERIFY(!logText.contains(accessToken));
        QVERIFY(!logText.contains(kPassword));
        QVERIFY(!fileBytes(f->settingsPath()).contains(accessToken.toUtf8()));
        const QByteArray dump = databaseDump(f->databasePath());
        // An empty dump contains neither secret, so without this check the two searches below
        // would pass without having looked at any data.
        QVERIFY(!dump.isEmpty());
        QVERIFY(!dump.contains(accessToken.toUtf8()));
        QVERIFY(!dump.contains(kPassword.toUtf8()));
    }

    void wrongPasswordLeavesUserSignedOut()
    {
        // Attached before signIn() because the list compared below starts with signals from the
        // very beginning of the attempt.
        SignalRecorder recorder(f->user.get());
        QSignalSpy progress(f->user.get(), &CUser::authenticationProgressChanged);
        f->user->signIn(kEmail, QStringLiteral("wrong"));
        // The wait ends on the progress signal, yet the list compared below also needs the
        // loginMessage after it. Both must therefore have arrived by the time the polling looks
        // again.
        QTRY_VERIFY_WITH_TIMEOUT(recorder.names.contains(QStringLiteral("authenticationProgressChanged(false)")), 20000);
        QVERIFY(!f->user->isAuthenticated());
        QVERIFY(!f->user->isAuthenticationInProgress());
        // Compares the whole list, so an extra, missing or reordered signal fails. The logout
        // progress signal belongs to it although no sign-out was asked for.
        QCOMPARE(recorder.names,
                 QStringList({QStringLiteral("signInRequested"), QStringLiteral("authenticationProgressChanged(true)"),
                              QStringLiteral("logoutInProgressChanged(false)"),
                              QStringLiteral("authenticationProgressChanged(false)"),
                              QStringLiteral("loginMessage(Invalid email or password,false)")}));
        // The optional must hold a definite false; an empty one, meaning no answer, fails too. A
        // refused sign-in must not leave a record that allows offline work.
        QCOMPARE(PN::Test::canSignInOffline(*f->user, kEmail), std::optional<bool>(false));
    }

    void rememberedTokenSignInLeavesSettingsAlone()
    {
        // The backend issues the token directly, so the server knows it although no POST /sessions
        // was made.
        const QString remembered = f->backend.issueToken(m_userId);
        f->settings->setting(RememberedEmail)->setValue(kEmail);
        f->settings->setting(RememberedAccessToken)->setValue(remembered);
        // Created after the two setValue() calls above, which would otherwise be counted. The
        // count must stay 0: this kind of sign-in does not write the remembered values again.
        QSignalSpy settingChanges(f->settings.get(), &CAbstractSettingList::settingChanged);
        QSignalSpy done(f->user.get(), &CUser::afterSigningIn);

        f->user->tryUsingRememberedAccessToken();
        QVERIFY(done.wait(20000));

        const auto gets = f->server.requests("GET", QStringLiteral("/users/me"));
        QCOMPARE(gets.size(), 1);
        QCOMPARE(gets[0].query.queryItemValue(QStringLiteral("access_token")), remembered);
        QVERIFY(f->user->isAuthenticated());
        QCOMPARE(f->user->email(), kEmail);
        QCOMPARE(settingChanges.count(), 0);
        // The entry for the address is written by this kind of sign-in as well, not just by one
        // with a password.
        QTRY_COMPARE(keyringValue(QStringLiteral("user-access-token:") + kEmail), remembered);
    }

    void emptyRememberedTokenDoesNothing()
    {
        SignalRecorder recorder(f->user.get());
        f->user->tryUsingRememberedAccessToken();
        // That nothing happens cannot be waited for, so the event loop runs for a short while to
        // let a stray request or signal show up.
        QTest::qWait(100);
        QVERIFY(recorder.names.isEmpty());
        QVERIFY(f->user->accessToken().isEmpty());
        QCOMPARE(f->server.requestCount(), 0);
    }

    void refusedRememberedTokenIsForgotten()
    {
        f->settings->setting(RememberedAccessToken)->setValue(QStringLiteral("expired-token"));
        // Waits for the token to reach the keyring first. Otherwise the last check could find no
        // entry merely because it had not been written yet.
        QTRY_VERIFY(keyringHas(QStringLiteral("remembered-access-token")));
        LogCapture log;
        SignalRecorder recorder(f->user.get());

        f->user->tryUsingRememberedAccessToken();
        // Relies on the call above having set the in-progress state before it returned; if it were
        // set later, this condition would hold at once and the checks would run too early.
        QTRY_VERIFY_WITH_TIMEOUT(!f->user->isAuthenticationInProgress(), 20000);

        const auto gets = f->server.requests("GET", QStringLiteral("/users/me"));
        QCOMPARE(gets.size(), 1);
        QCOMPARE(log.count(QStringLiteral("Failed to log in (not authorized)")), 1);
        QCOMPARE(log.texts().filter(QRegularExpression(QStringLiteral("^Failed to log in \\(request id: \\d+\\)$"))).size(), 1);
        // The address is empty because no session had been opened that could supply one. The flag
        // is false, unlike for a session that was opened offline.
        QVERIFY(recorder.names.contains(QStringLiteral("sessionExpired(,false)")));
        QVERIFY(f->user->accessToken().isEmpty());
        QVERIFY(f->settings->setting(RememberedAccessToken)->value().toString().isEmpty());
        QTRY_VERIFY(!keyringHas(QStringLiteral("remembered-access-token")));
    }

    // No HTTP answer at all: the remembered token survives for the next try.
    void rememberedTokenSurvivesNetworkFault()
    {
        const QString remembered = f->backend.issueToken(m_userId);
        f->settings->setting(RememberedAccessToken)->setValue(remembered);
        // Nobody listens at the server's address for the first try.
        QTcpServer closed;
        // Listening without a port number makes the system pick a free one. Closing the socket
        // again leaves a port where a connection finds no listener.
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 closedPort = closed.serverPort();
        closed.close();
        f->communicator->setBaseUrl(QStringLiteral("http://127.0.0.1:%1/").arg(closedPort));
        LogCapture log;

        f->user->tryUsingRememberedAccessToken();
        QTRY_VERIFY_WITH_TIMEOUT(!f->user->isAuthenticationInProgress(), 30000);

        QVERIFY(!f->user->isAuthenticated());
        // The token stays in the user object and in the settings although nobody is signed in.
        // Only an answer from the server refusing it, as in refusedRememberedTokenIsForgotten(),
        // makes it go.
        QCOMPARE(f->user->accessToken(), remembered);
        QCOMPARE(f->settings->setting(RememberedAccessToken)->value().toString(), remembered);
        QTRY_COMPARE(keyringValue(QStringLiteral("remembered-access-token")), remembered);
        // The token travels in the request's query, so a logged address of the failed request
        // would give it away.
        QVERIFY(!log.texts().join(QLatin1Char('\n')).contains(remembered));

        // The server is back: the same token signs in.
        f->communicator->setBaseUrl(f->server.url().toString());
        QSignalSpy done(f->user.get(), &CUser::afterSigningIn);
        f->user->tryUsingRememberedAccessToken();
        QVERIFY(done.wait(20000));
        QVERIFY(f->user->isAuthenticated());
    }

    void signOutReachable()
    {
        QVERIFY(f->signIn(kEmail, kPassword));
        // Copied now, since accessToken() is empty once the sign-out is done and the DELETE
        // request has to be compared with it.
        const QString sessionToken = token();
        f->server.clearRequests();
        QSignalSpy signedOff(f->user.get(), &CUser::signedOff);

        f->user->logout();
        QVERIFY(signedOff.wait(20000));

        const auto deletes = f->server.requests("DELETE", QStringLiteral("/sessions/me"));
        QCOMPARE(deletes.size(), 1);
        QCOMPARE(deletes[0].query.queryItemValue(QStringLiteral("access_token")), sessionToken);
        QVERIFY(!f->user->isAuthenticated());
        QVERIFY(f->user->email().isEmpty());
        // The id outlives the sign-out while the e-mail and token are cleared, so a user id that
        // is set does not mean somebody is signed in.
        QCOMPARE(f->user->userId(), m_userId);
        QVERIFY(f->user->accessToken().isEmpty());
        QVERIFY(f->settings->setting(RememberedAccessToken)->value().toString().isEmpty());
        QTRY_VERIFY(!keyringHas(QStringLiteral("remembered-access-token")));
        // Only the token is forgotten; the address stays remembered.
        QCOMPARE(f->settings->setting(RememberedEmail)->value().toString(), kEmail);
    }

    void signOutUnreachable()
    {
        QVERIFY(f->signIn(kEmail, kPassword));
        // The sign-in also starts an avatar download. Its request must arrive before the list is
        // cleared, or it would be counted as one sent by the offline sign-out.
        QVERIFY(f->server.waitForRequests("GET", QStringLiteral("/avatars/*"), 1, 20000));
        f->availability->setAvailable(false);
        f->server.clearRequests();
        LogCapture log;

        f->user->logout();

        // Checked without a wait: an offline sign-out has to be complete when logout() returns.
        QCOMPARE(log.count(QStringLiteral("Offline log out executed")), 1);
        QVERIFY(!f->user->isAuthenticated());
        QTest::qWait(200);
        QCOMPARE(f->server.requestCount(), 0);
    }

    // What must reach the server with the session's token goes first: the
    // session is ended only when the step before the sign-out lets it go on,
    // and not at all when it ended meanwhile (a refused token).
    void signOutWaitsForTheStepBeforeIt_data()
    {
        QTest::addColumn<bool>("expiredMeanwhile");
        QTest::newRow("session still open") << false;
        QTest::newRow("session expired meanwhile") << true;
    }

    void signOutWaitsForTheStepBeforeIt()
    {
        QFETCH(bool, expiredMeanwhile);
        QVERIFY(f->signIn(kEmail, kPassword));
        std::function<void()> proceed;
        // The hook receives the function that continues the sign-out. Keeping it in proceed
        // instead of calling it holds the sign-out open until the test decides otherwise.
        f->user->setBeforeSignOut([&proceed](std::function<void()> goOn) { proceed = std::move(goOn); });
        f->server.clearRequests();
        SignalRecorder recorder(f->user.get());

        f->user->logout();
        // The hook has to run inside logout(). An empty function here would mean that the sign-out
        // did not stop at the step.
        QVERIFY(proceed);
        // The avatar signals are left out because the download started by the sign-in can end at
        // any moment and would make the list vary.
        QCOMPARE(recorder.withoutAvatar(),
                 QStringList({QStringLiteral("signOffRequested"), QStringLiteral("logoutInProgressChanged(true)")}));
        QVERIFY(f->user->isLogoutInProgress());
        QVERIFY(f->user->isAuthenticated());
        if (expiredMeanwhile) {
            // Revoking tokens on the server tells the client nothing. It takes the refused project
            // list request below to end the session while the sign-out still waits.
            f->backend.revokeTokens(m_userId);
            f->communicator->sendRequest(new CGetProjectListRequest);
            QTRY_VERIFY_WITH_TIMEOUT(!f->user->isAuthenticated(), 20000);
        }
        // Holds for both rows: until proceed() is called no logout request may go out, whether the
        // session is still open or has expired.
        QCOMPARE(f->server.requests("DELETE", QStringLiteral("/sessions/me")).size(), 0);

        LogCapture log;
        proceed();
        if (expiredMeanwhile) {
            // Neither a request nor a local sign-out: the session is over
            // already. The request would be logged before it is sent.
            const QStringList endings =
                log.texts().filter(QRegularExpression(QStringLiteral("^(Logging out|Offline log out)")));
            QVERIFY2(endings.isEmpty(), qPrintable(endings.join(u'\n')));
            QVERIFY(!f->user->isLogoutInProgress());
        } else {
            QVERIFY(f->server.waitForRequests("DELETE", QStringLiteral("/sessions/me"), 1, 20000));
            // The request has arrived at the server, but the user changes state only when the
            // answer is back, so this is polled.
            QTRY_VERIFY_WITH_TIMEOUT(!f->user->isAuthenticated(), 20000);
            QVERIFY(!f->user->isLogoutInProgress());
            QCOMPARE(f->server.requests("DELETE", QStringLiteral("/sessions/me")).size(), 1);
        }
    }

    // While a sign-out waits for the step before it, a second sign-out does
    // nothing, and a quit completes the first one here: the session and its
    // remembered token go without a request, and the step's late end does
    // not end anything again.
    void signOutUnderWay_data()
    {
        QTest::addColumn<bool>("quitMeanwhile");
        QTest::newRow("a second sign-out") << false;
        QTest::newRow("a quit") << true;
    }

    void signOutUnderWay()
    {
        QFETCH(bool, quitMeanwhile);
        QVERIFY(f->signIn(kEmail, kPassword));
        // Makes sure that there is a remembered token at the start, so that finding it empty after
        // the quit means it was removed.
        QVERIFY(!f->settings->setting(RememberedAccessToken)->value().toString().isEmpty());
        std::function<void()> proceed;
        int steps = 0;
        f->user->setBeforeSignOut([&proceed, &steps](std::function<void()> goOn) {
            // Counts how many sign-outs reach the hook. A second logout() that started over would
            // raise it to 2 and replace the stored function.
            ++steps;
            proceed = std::move(goOn);
        });
        f->server.clearRequests();
        SignalRecorder recorder(f->user.get());
        LogCapture log;

        f->user->logout();
        if (quitMeanwhile)
            f->user->completeSignOutLocally();
        else
            f->user->logout();
        QCOMPARE(steps, 1);
        QCOMPARE(recorder.names.count(QStringLiteral("signOffRequested")), 1);
        if (quitMeanwhile) {
            QVERIFY(!f->user->isAuthenticated());
            QVERIFY(!f->user->isLogoutInProgress());
            QVERIFY(f->settings->setting(RememberedAccessToken)->value().toString().isEmpty());
            QCOMPARE(recorder.names.count(QStringLiteral("signedOff")), 1);
        } else {
            QVERIFY(f->user->isAuthenticated());
            QVERIFY(f->user->isLogoutInProgress());
        }

        // After a quit this call comes too late and must do nothing. In the other row it lets the
        // first sign-out go on to its single DELETE request.
        proceed();
        if (quitMeanwhile) {
            QCOMPARE(log.texts().filter(QRegularExpression(QStringLiteral("^(Logging out|Offline log out)"))).size(), 0);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(!f->user->isAuthenticated(), 20000);
            QCOMPARE(f->server.requests("DELETE", QStringLiteral("/sessions/me")).size(), 1);
            QCOMPARE(log.texts().filter(QRegularExpression(QStringLiteral("^Logging out"))).size(), 1);
        }
        // Neither path may be reported as an expired session, since the user asked for the end.
        QCOMPARE(recorder.names.filter(QRegularExpression(QStringLiteral("^sessionExpired"))).size(), 0);
    }

    // A sign-in while a sign-out waits for the step before it replaces the
    // session: the step's late end leaves the new session open and the
    // sign-out over, so that the next sign-out is carried out, not taken for
    // the one still under way.
    void signOutAfterTheSessionWasReplacedMeanwhile()
    {
        QVERIFY(f->signIn(kEmail, kPassword));
        std::function<void()> proceed;
        int steps = 0;
        f->user->setBeforeSignOut([&proceed, &steps](std::function<void()> goOn) {
            ++steps;
            proceed = std::move(goOn);
        });
        f->user->logout();
        QCOMPARE(steps, 1);
        // Signs in while the first sign-out is still held by the hook, so the function kept in
        // proceed now belongs to a session that has been replaced.
        QVERIFY(f->signIn(kEmail, kPassword));
        const QString sessionToken = token();
        f->server.clearRequests();
        SignalRecorder recorder(f->user.get());
        LogCapture log;

        // Empties proceed before running the old function. The later check that proceed is set
        // then proves that the second sign-out handed over a new one.
        std::exchange(proceed, {})();
        // The one signal allowed is the end of the sign-out state. Anything about the session or
        // the user here would mean that the late step touched the new session.
        QCOMPARE(recorder.withoutAvatar(), QStringList{QStringLiteral("logoutInProgressChanged(false)")});
        QVERIFY(!f->user->isLogoutInProgress());
        QVERIFY(f->user->isAuthenticated());
        QCOMPARE(token(), sessionToken);
        QCOMPARE(log.texts().filter(QRegularExpression(QStringLiteral("^(Logging out|Offline log out)"))).size(), 0);

        QSignalSpy signedOff(f->user.get(), &CUser::signedOff);
        f->user->logout();
        // The hook stays installed after its first use, so the second sign-out passes through it
        // too and raises the count from 1 to 2.
        QCOMPARE(steps, 2);
        QVERIFY(proceed);
        proceed();
        QVERIFY(signedOff.wait(20000));
        const auto deletes = f->server.requests("DELETE", QStringLiteral("/sessions/me"));
        QCOMPARE(deletes.size(), 1);
        QCOMPARE(deletes[0].query.queryItemValue(QStringLiteral("access_token")), sessionToken);
        QVERIFY(!f->user->isLogoutInProgress());
        // This line would show that the second logout() was taken for a repeat of the first.
        QCOMPARE(log.count(QStringLiteral("Sign-out requested while one is under way; nothing more to do")), 0);
    }

    // A quit during a sign-out ends it here and logs how far it got: still
    // waiting for the step before its logout request, or that request sent
    // and not answered.
    void quitDuringSignOutLogsHowFarItGot_data()
    {
        QTest::addColumn<bool>("requestSent");
        QTest::newRow("before the logout request") << false;
        QTest::newRow("logout request unanswered") << true;
    }

    void quitDuringSignOutLogsHowFarItGot()
    {
        QFETCH(bool, requestSent);
        QVERIFY(f->signIn(kEmail, kPassword));
        std::function<void()> proceed;
        f->user->setBeforeSignOut([&proceed](std::function<void()> goOn) { proceed = std::move(goOn); });
        // Leaves the logout request without an answer, so that the quit finds it pending. In the
        // row that stops before the request, this reply is not used.
        f->server.setReply("DELETE", QStringLiteral("/sessions/me"), SScriptedReply::noAnswer());
        f->server.clearRequests();
        LogCapture log;

        f->user->logout();
        QVERIFY(proceed);
        QString expected = QStringLiteral("Sign-out completed locally: the program quits before the logout request "
                                          "was sent, while the sign-out waited for the requests that must go first");
        if (requestSent) {
            proceed();
            QVERIFY(f->server.waitForRequests("DELETE", QStringLiteral("/sessions/me"), 1, 20000));
            const QStringList sent =
                log.texts().filter(QRegularExpression(QStringLiteral("^Logging out \\(request id: \\d+\\)$")));
            QCOMPARE(sent.size(), 1);
            // Takes the id from the end of the line: "Logging out (request id: 42)" gives "42)"
            // after the last space, and dropping one character leaves "42".
            const QString requestId = sent.first().section(QLatin1Char(' '), -1).chopped(1);
            expected = QStringLiteral("Sign-out completed locally: the program quits before the server answered the "
                                      "logout request (request id: %1)")
                           .arg(requestId);
        }
        QVERIFY(f->user->isLogoutInProgress());

        f->user->completeSignOutLocally();
        const QStringList lines = log.texts().filter(QStringLiteral("Sign-out completed locally"));
        // Comparing the whole filtered list demands exactly one such line with exactly this text,
        // so a quit that logs both cases or logs twice fails.
        QCOMPARE(lines, QStringList{expected});
        QVERIFY(!f->user->isAuthenticated());
        QVERIFY(!f->user->isLogoutInProgress());
        QCOMPARE(f->server.requests("DELETE", QStringLiteral("/sessions/me")).size(), requestSent ? 1 : 0);
    }

    void offlineSignInAndConfirmation()
    {
        QVERIFY(f->signIn(kEmail, kPassword));
        const QString sessionToken = token();
        f->availability->setAvailable(false);
        f->user->logout();
        // The avatar request of the online sign-in is awaited here, before the list is cleared, so
        // that the check for zero requests below sees only the offline sign-in.
        QVERIFY(f->server.waitForRequests("GET", QStringLiteral("/avatars/*"), 1, 20000));
        // An old sign-in time, to see it refreshed.
        f->database->update(QStringLiteral("users"), QStringLiteral("email"), kEmail, {QStringLiteral("logged")},
                            {QStringLiteral("2020-01-01T10:00:00+00:00")});
        f->server.clearRequests();

        // The stored time has whole seconds: the lower bound is floored to one.
        const qint64 beforeMs = QDateTime::currentMSecsSinceEpoch() / 1000 * 1000;
        QVERIFY(PN::Test::signInOffline(*f->user, kEmail, kPassword));
        QVERIFY(f->user->isAuthenticated());
        QVERIFY(f->user->isOffline());
        QCOMPARE(f->user->userId(), m_userId);
        // The name comes from what was stored locally at the online sign-in; the check below shows
        // that no request was made.
        QCOMPARE(f->user->userInfo().name, QStringLiteral("Ada"));
        // The offline session carries the token of the online one. The confirmation further down
        // sends this same token.
        QCOMPARE(f->user->accessToken(), sessionToken);
        QTest::qWait(200);
        QCOMPARE(f->server.requestCount(), 0);
        QVariantList values;
        QVERIFY(f->database->get(QStringLiteral("users"), QStringLiteral("email"), kEmail, {QStringLiteral("logged")}, values));
        const QString logged = values.value(0).toString();
        // The offset in the text is taken into account when parsing, so the comparison in
        // milliseconds since the epoch holds in any time zone.
        const QDateTime loggedAt = QDateTime::fromString(logged, Qt::ISODate);
        const qint64 afterMs = QDateTime::currentMSecsSinceEpoch();
        QVERIFY2(loggedAt.isValid(), qPrintable(logged));
        // A sign-in at 12.987 s is stored as 12 s. With the lower bound also cut to 12 s it
        // passes, whereas a bound of 12.987 s would reject it.
        QVERIFY2(loggedAt.toMSecsSinceEpoch() >= beforeMs && loggedAt.toMSecsSinceEpoch() <= afterMs,
                 qPrintable(QStringLiteral("%1 not in [%2, %3]")
                                .arg(logged, QDateTime::fromMSecsSinceEpoch(beforeMs).toString(Qt::ISODateWithMs),
                                     QDateTime::fromMSecsSinceEpoch(afterMs).toString(Qt::ISODateWithMs))));

        // The server comes back: the stored token confirms the session.
        LogCapture log;
        QSignalSpy done(f->user.get(), &CUser::afterSigningIn);
        // The change of availability alone must start the confirmation; the test makes no further
        // call on the user.
        f->availability->setAvailable(true);
        QVERIFY(done.wait(20000));
        QCOMPARE(done.first().first().value<CUser::SignInType>(), CUser::OfflineSessionConfirmed);
        const auto gets = f->server.requests("GET", QStringLiteral("/users/me"));
        QCOMPARE(gets.size(), 1);
        QCOMPARE(gets[0].query.queryItemValue(QStringLiteral("access_token")), sessionToken);
        QCOMPARE(log.count(QStringLiteral("Refreshing the user info after the offline mode with an old token from a local DB")), 1);
        QVERIFY(!f->user->isOffline());
        QVERIFY(f->user->isAuthenticated());
    }

    void offlineSignInRefusals_data()
    {
        QTest::addColumn<bool>("signedInOnlineBefore");
        QTest::addColumn<QString>("password");
        QTest::newRow("wrong password") << true << QStringLiteral("not it");
        QTest::newRow("empty password") << true << QString();
        // The password is the right one here, so the refusal comes from the lack of an earlier
        // online sign-in and not from a mismatch.
        QTest::newRow("never online here") << false << kPassword;
    }

    void offlineSignInRefusals()
    {
        QFETCH(bool, signedInOnlineBefore);
        QFETCH(QString, password);
        if (signedInOnlineBefore) {
            QVERIFY(f->signIn(kEmail, kPassword));
            f->availability->setAvailable(false);
            f->user->logout();
        }
        // Repeated outside the branch for the row that skips it, so that each attempt below is
        // made with the server unavailable.
        f->availability->setAvailable(false);
        // Attached after the preparation, so the only signal it may hold is the one message about
        // the refused attempt.
        SignalRecorder recorder(f->user.get());

        QVERIFY(!PN::Test::signInOffline(*f->user, kEmail, password));

        QVERIFY(!f->user->isAuthenticated());
        QVERIFY(f->user->email().isEmpty());
        QCOMPARE(recorder.names.size(), 1);
        // Checks just the start and the closing false flag, because the text of the message
        // differs with the reason.
        QVERIFY2(recorder.names[0].startsWith(QStringLiteral("loginMessage(")) &&
                     recorder.names[0].endsWith(QStringLiteral(",false)")),
                 qPrintable(recorder.names[0]));
        // The answer depends on whether the address signed in online before, not on the password
        // tried: true for the first two rows, false for the last. A failed attempt must not take
        // the possibility away.
        QCOMPARE(PN::Test::canSignInOffline(*f->user, kEmail), std::optional<bool>(signedInOnlineBefore));
    }

    // A user who signed out of an offline session has nothing to confirm when
    // the server comes back.
    void signedOutOfflineUserSendsNothing()
    {
        signInOfflineAfterOnline();
        f->user->logout();
        f->server.clearRequests();
        // Attached after both sign-outs, so any signal in it comes from the server's return.
        SignalRecorder recorder(f->user.get());
        f->availability->setAvailable(true);
        QTest::qWait(300);
        QCOMPARE(f->server.requests("GET", QStringLiteral("/users/me")).size(), 0);
        QVERIFY(recorder.names.isEmpty());
    }

    void offlineConfirmationRefused()
    {
        signInOfflineAfterOnline();
        // The server ended the session meanwhile.
        f->backend.revokeTokens(m_userId);
        QSignalSpy expired(f->user.get(), &CUser::sessionExpired);
        f->availability->setAvailable(true);
        QVERIFY(expired.wait(20000));
        QCOMPARE(expired.first().at(0).toString(), kEmail);
        // True marks a session that had been opened offline. Sessions opened by password report
        // false, as unauthorizedOtherRequestExpiresSession() checks.
        QCOMPARE(expired.first().at(1).toBool(), true);
        QVERIFY(!f->user->isAuthenticated());
    }

    // A session opened by password expires as such (the re-login after
    // offline work is only for sessions opened offline), also when the
    // password sign-in ended an offline session.
    void unauthorizedOtherRequestExpiresSession_data()
    {
        QTest::addColumn<bool>("afterOffline");
        QTest::newRow("password sign-in") << false;
        QTest::newRow("password sign-in after offline work") << true;
    }

    void unauthorizedOtherRequestExpiresSession()
    {
        QFETCH(bool, afterOffline);
        if (afterOffline) {
            signInOfflineAfterOnline();
            f->user->logout();
            f->availability->setAvailable(true);
            QSignalSpy signedIn(f->user.get(), &CUser::signedIn);
            f->user->signIn(kEmail, kPassword);
            QVERIFY(signedIn.wait(20000));
            // The second argument of signedIn is the kind of sign-in. It confirms that this row
            // really takes the path after offline work, which must not make the later expiry count
            // as an offline one.
            QCOMPARE(signedIn.first().at(1).value<CUser::SignInType>(), CUser::ReloginFromOffline);
        } else {
            QVERIFY(f->signIn(kEmail, kPassword));
        }
        f->backend.revokeTokens(m_userId);
        SignalRecorder recorder(f->user.get());
        f->communicator->sendRequest(new CGetProjectListRequest);
        QTRY_VERIFY_WITH_TIMEOUT(!f->user->isAuthenticated(), 20000);
        // The order matters to listeners: the session is already closed when sessionExpired
        // arrives, so the signal carries the address itself. The flag is false in both rows.
        QCOMPARE(recorder.withoutAvatar(),
                 QStringList({QStringLiteral("authenticatedChanged(false)"), QStringLiteral("signedOff"),
                              QStringLiteral("userInfoChanged"), QStringLiteral("logoutInProgressChanged(false)"),
                              QStringLiteral("sessionExpired(%1,false)").arg(kEmail)}));
    }

    void avatarDownload()
    {
        QSignalSpy avatarChanged(f->user.get(), &CUser::avatarChanged);
        QVERIFY(f->signIn(kEmail, kPassword));
        // The picture may arrive before or after signIn() returns. The count is looked at first
        // because wait() reacts only to signals still to come.
        QVERIFY(avatarChanged.count() > 0 || avatarChanged.wait(20000));

        const auto gets = f->server.requests("GET", QStringLiteral("/avatars/*"));
        QCOMPARE(gets.size(), 1);
        // Compares the complete query, so the avatar request may not carry the access token or any
        // other item.
        QCOMPARE(gets[0].url.query(), QStringLiteral("d=404"));
        QCOMPARE(gets[0].path, QStringLiteral("/avatars/%1.png").arg(m_userId));
        const QImage expected = QImage::fromData(FakeApiBackend::avatarPng(m_userId));
        // Both sides are brought to one pixel format, since the way through a pixmap can change it
        // and images of different formats do not compare equal.
        QCOMPARE(f->user->avatar().toImage().convertToFormat(QImage::Format_RGB32),
                 expected.convertToFormat(QImage::Format_RGB32));
        QVariantList stored;
        QVERIFY(f->database->get(kEmail + QStringLiteral("_user_data"), QStringLiteral("email"), kEmail,
                                 {QStringLiteral("avatar")}, stored));
        // The database must hold the downloaded bytes unchanged; a picture that was decoded and
        // encoded again could differ here and still look the same.
        QCOMPARE(stored.value(0).toByteArray(), FakeApiBackend::avatarPng(m_userId));
    }

    void avatarFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("logLine");
        QTest::newRow("404") << 404 << QByteArray("{}") << QStringLiteral("Failed to download user's avatar (request id: %1)");
        QTest::newRow("not a picture") << 200 << QByteArray("<html>nope</html>")
                                       << QStringLiteral("Failed to load user's avatar. Using default one.");
    }

    void avatarFailures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, logLine);
        // Set before the sign-in, because it is the sign-in that starts the download.
        f->server.setReply("GET", QStringLiteral("/avatars/*"),
                           SScriptedReply::respond(SFakeResponse::raw(status, body, "image/png")));
        LogCapture log;
        QVERIFY(f->signIn(kEmail, kPassword));
        // Cuts the expected line before its first parenthesis, as the request id is not known: the
        // first row searches for "Failed to download user's avatar ", while the second has no
        // parenthesis and is searched for whole.
        QTRY_VERIFY_WITH_TIMEOUT(log.texts().filter(logLine.section(QLatin1Char('('), 0, 0)).size() == 1, 20000);
        QCOMPARE(f->user->avatar().toImage(), defaultAvatarImage());
        // Two null images compare equal, so without this check a default picture that failed to
        // load would let the comparison above pass.
        QVERIFY(!defaultAvatarImage().isNull());
    }
};

// Supplies main() with the application object the pixmaps need. The generated moc file is included
// below because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TestUserSession)
#include "test_user_session.moc"

// A password sign-in through the real composition root against a server that
// answers at once: the password check for later offline sign-ins (200,000
// rounds) is still being computed then, and the event loop must keep running.
#include "core/server/CAbstractApiServerCommunicator.h"
#include "support/AppFixture.h"
#include "support/LogCapture.h"
#include "support/MainThreadBeat.h"
#include "support/OfflineSignIn.h"
#include "support/ThreadPoolHold.h"

#include <QThreadPool>

#include <memory>
#include <optional>

using namespace PN::Test;

namespace {

// Counts the answers to sign-in requests that reached the program.
class CLoginAnswers
{
public:
    explicit CLoginAnswers(CAbstractApiServerCommunicator& communicator)
    {
        QObject::connect(&communicator, &CAbstractApiServerCommunicator::requestFinished, &m_context,
                         [this](uint, const std::shared_ptr<const PN::Server::Request::SApiRequestResult>& result) {
                             if (result && result->requestType == PN::Server::Request::Login)
                                 ++m_count;
                         });
    }
    bool waitFor(int count) { return QTest::qWaitFor([&] { return m_count >= count; }, 20000); }

private:
    QObject m_context;
    int m_count = 0;
};

} // namespace

class TestSignInPasswordCheck : public QObject
{
    Q_OBJECT

private slots:
    // With every thread of the pool held the check cannot run: the server's
    // answer is taken in, the main thread serves events and timers, and the
    // session waits; it opens once the check could run beside it.
    void passwordSignInKeepsTheMainThreadTurning()
    {
        AppFixture app;
        app.start();
        const auto user = app.manager->user();
        QSignalSpy signedIn(user.get(), &CUser::afterSigningIn);
        CLoginAnswers answers(*app.manager->serverCommunicator());
        auto hold = std::make_unique<CThreadPoolHold>();
        QVERIFY(hold->waitUntilHeld());

        user->signIn(app.email, app.password);
        QVERIFY(answers.waitFor(1));
        QVERIFY(servesEventsAndTimers());
        QVERIFY(!hold->lapsed());
        QCOMPARE(signedIn.count(), 0);
        QVERIFY(user->isAuthenticationInProgress());

        hold.reset();
        QVERIFY(signedIn.wait(20000));
        QCOMPARE(signedIn.count(), 1);
        QVERIFY(user->isAuthenticated());
        QVERIFY(!user->isAuthenticationInProgress());
        // The check was written with the record: an offline sign-in can follow.
        QCOMPARE(canSignInOffline(*user, app.email), std::optional<bool>(true));
    }

    // Whatever comes between the server's answer and the password check wins:
    // the sign-in that waited for its check opens no session afterwards.
    void laterStepBeforeThePasswordCheckWins_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("cause");
        QTest::addColumn<int>("sessions");   // sign-ins announced in the end
        QTest::addColumn<bool>("offline");

        QTest::newRow("sign-out") << "sign-out" << "a sign-out" << 0 << false;
        QTest::newRow("password sign-in") << "password" << "another sign-in" << 1 << false;
        QTest::newRow("offline sign-in") << "offline" << "an offline sign-in" << 1 << true;
    }

    void laterStepBeforeThePasswordCheckWins()
    {
        QFETCH(QString, step);
        QFETCH(QString, cause);
        QFETCH(int, sessions);
        QFETCH(bool, offline);

        AppFixture app;
        app.start();
        const auto user = app.manager->user();
        // An earlier online sign-in left the check an offline sign-in needs.
        app.signIn();
        app.signOut();

        LogCapture log;
        CLoginAnswers answers(*app.manager->serverCommunicator());
        QSignalSpy signedIn(user.get(), &CUser::signedIn);
        QSignalSpy progress(user.get(), &CUser::authenticationProgressChanged);
        auto hold = std::make_unique<CThreadPoolHold>();
        QVERIFY(hold->waitUntilHeld());
        user->signIn(app.email, app.password);
        QVERIFY(answers.waitFor(1));

        if (step == QLatin1String("sign-out")) {
            QSignalSpy loggedOut(user.get(), &CUser::logoutInProgressChanged);
            user->logout();
            QTRY_VERIFY_WITH_TIMEOUT(!loggedOut.isEmpty() && !loggedOut.last().at(0).toBool(), 20000);
        } else if (step == QLatin1String("password")) {
            user->signIn(app.email, app.password);
            QVERIFY(answers.waitFor(2));
        } else {
            user->signInOfflineUser(app.email, app.password);
            QTRY_VERIFY_WITH_TIMEOUT(!signedIn.isEmpty(), 20000);
        }
        hold.reset();
        QVERIFY(QThreadPool::globalInstance()->waitForDone(20000));
        QTRY_COMPARE_WITH_TIMEOUT(signedIn.count(), sessions, 20000);
        // Anything queued behind the checks has been delivered by now.
        QVERIFY(waitForDatabaseThread(*app.manager->databaseManager()));

        QCOMPARE(signedIn.count(), sessions);
        if (sessions > 0)
            QCOMPARE(signedIn.last().at(0).toBool(), offline);
        QCOMPARE(user->isAuthenticated(), sessions > 0);
        QVERIFY(!user->isAuthenticationInProgress());
        QVERIFY(!progress.isEmpty());
        QCOMPARE(progress.last().at(0).toBool(), false);
        QCOMPARE(log.count(QStringLiteral("Sign-in dropped before its password check was ready: %1 came first")
                               .arg(cause)),
                 1);
    }

    // A password sign-in begun in an offline session is a re-login from
    // offline, also when the server confirms that session while the sign-in
    // waits for its password check: the regular after-sign-in routine (orphan
    // removal, stored requests dropped) must not run in the middle of it.
    void reloginFromOfflineConfirmedBeforeThePasswordCheck()
    {
        AppFixture app;
        app.start();
        const auto user = app.manager->user();
        const auto availability = app.manager->availabilityChecker();
        // An earlier online sign-in left the check an offline sign-in needs,
        // and a session the server still knows (the sign-out was offline).
        app.signIn();
        app.server.setReply("GET", QStringLiteral("/ping"), SScriptedReply::respond(503));
        availability->start();
        QTRY_VERIFY_WITH_TIMEOUT(!availability->isAvailable(), 20000);
        app.signOut();
        {
            // The offline sign-in's own routine is over before the count below begins.
            LogCapture offlineLog;
            QVERIFY(signInOffline(*user, app.email, app.password));
            QTRY_COMPARE_WITH_TIMEOUT(
                offlineLog.count(QStringLiteral("Checking storage for left over object from the previous session")), 1,
                20000);
        }

        LogCapture log;
        QSignalSpy afterSigningIn(user.get(), &CUser::afterSigningIn);
        CLoginAnswers answers(*app.manager->serverCommunicator());
        auto hold = std::make_unique<CThreadPoolHold>();
        QVERIFY(hold->waitUntilHeld());
        user->signIn(app.email, app.password);
        QVERIFY(answers.waitFor(1));

        // The server is back and confirms the offline session first.
        app.server.clearReplies("GET", QStringLiteral("/ping"));
        availability->start();
        QVERIFY(afterSigningIn.wait(20000));
        QCOMPARE(afterSigningIn.last().at(0).value<CUser::SignInType>(), CUser::OfflineSessionConfirmed);

        hold.reset();
        QTRY_COMPARE_WITH_TIMEOUT(afterSigningIn.count(), 2, 20000);
        QCOMPARE(afterSigningIn.last().at(0).value<CUser::SignInType>(), CUser::ReloginFromOffline);
        QVERIFY(waitForDatabaseThread(*app.manager->databaseManager()));
        QVERIFY(user->isAuthenticated());
        QVERIFY(!user->isOffline());
        QCOMPARE(log.count(QStringLiteral("Performing after sign in routine")), 0);
    }
};

QTEST_MAIN(TestSignInPasswordCheck)
#include "test_sign_in_password_check.moc"

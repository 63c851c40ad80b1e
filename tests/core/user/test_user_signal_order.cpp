// Every kind of sign-in and sign-out announces itself with the same signals in
// the same order; the windows and the composition root rely on it.
#include "UserTestSupport.h"

#include "support/OfflineSignIn.h"
#include "support/UserFixture.h"

using namespace PN::Test;
using namespace UserTest;

namespace {

const QString kEmail = QStringLiteral("grace@example.org");
const QString kPassword = QStringLiteral("hopper-1906");

// Each list entry must match the recorder's text for a signal exactly, arguments included and
// without spaces: "signedOff|userInfoChanged" becomes two entries.
QStringList seq(const char* names)
{
    return QString::fromLatin1(names).split(QLatin1Char('|'));
}

} // namespace

class TestUserSignalOrder : public QObject
{
    Q_OBJECT

private slots:
    // The flow string, not the row name, decides in signalOrder() both what is prepared and what
    // is run, so a new flow needs a branch there; any string not matched at the end falls through
    // to logout().
    void signalOrder_data()
    {
        QTest::addColumn<QString>("flow");
        QTest::addColumn<QStringList>("expected");

        // Here the progress ends before authenticatedChanged(true), which itself precedes
        // aboutToSignIn.
        QTest::newRow("password") << QStringLiteral("password")
                                  << seq("signInRequested|authenticationProgressChanged(true)|authenticationProgressChanged(false)|authenticatedChanged(true)|aboutToSignIn|signedIn(false,Regular)|userInfoChanged|afterSigningIn(Regular)");
        QTest::newRow("password after offline")
            << QStringLiteral("password after offline")
            << seq("signInRequested|authenticationProgressChanged(true)|authenticationProgressChanged(false)|authenticatedChanged(true)|aboutToSignIn|signedIn(false,ReloginFromOffline)|userInfoChanged|afterSigningIn(ReloginFromOffline)");
        // With a token the session turns authenticated only after aboutToSignIn, and both progress
        // flags stay up until userInfoChanged is out.
        QTest::newRow("remembered token")
            << QStringLiteral("remembered token")
            << seq("signInRequested|getUserInfoInProgressChanged(true)|authenticationProgressChanged(true)|aboutToSignIn|authenticatedChanged(true)|signedIn(false,Regular)|userInfoChanged|getUserInfoInProgressChanged(false)|authenticationProgressChanged(false)|afterSigningIn(Regular)");
        QTest::newRow("offline") << QStringLiteral("offline")
                                 << seq("getUserInfoInProgressChanged(true)|authenticationProgressChanged(false)|authenticatedChanged(true)|aboutToSignIn|signedIn(true,Regular)|userInfoChanged|afterSigningIn(Regular)");
        // The session is already authenticated from the offline sign-in, so no
        // authenticatedChanged is expected, and signedIn comes a second time, now with false.
        QTest::newRow("offline confirmed")
            << QStringLiteral("offline confirmed")
            << seq("getUserInfoInProgressChanged(true)|aboutToSignIn|signedIn(false,OfflineSessionConfirmed)|userInfoChanged|getUserInfoInProgressChanged(false)|authenticationProgressChanged(false)|afterSigningIn(OfflineSessionConfirmed)");
        QTest::newRow("sign-out, server reachable")
            << QStringLiteral("sign-out reachable")
            << seq("signOffRequested|logoutInProgressChanged(true)|authenticatedChanged(false)|signedOff|userInfoChanged|logoutInProgressChanged(false)");
        // Same list as the row above: a server out of reach must not change what a sign-out
        // announces.
        QTest::newRow("sign-out, server not reachable")
            << QStringLiteral("sign-out unreachable")
            << seq("signOffRequested|logoutInProgressChanged(true)|authenticatedChanged(false)|signedOff|userInfoChanged|logoutInProgressChanged(false)");
    }

    void signalOrder()
    {
        QFETCH(QString, flow);
        QFETCH(QStringList, expected);

        UserFixture f;
        const int userId = f.backend.addUser(kEmail, kPassword);
        f.createUser();
        CUser* user = f.user.get();

        // What comes before the flow.
        if (flow.startsWith(QLatin1String("offline")) || flow == QLatin1String("password after offline")) {
            // Three flows come through here; "password after offline" does not start with
            // "offline", so the condition names it separately. This first sign-in runs while the
            // server still counts as available.
            QVERIFY(f.signIn(kEmail, kPassword));
            f.availability->setAvailable(false);
            user->logout();
            // For the plain "offline" flow the offline sign-in is the step under test, so it is
            // left until the recorder exists.
            if (flow != QLatin1String("offline"))
                QVERIFY(PN::Test::signInOffline(*user, kEmail, kPassword));
            // The logout comes before the server returns: with the offline session still open, the
            // return would confirm it, which is the "offline confirmed" flow.
            if (flow == QLatin1String("password after offline")) {
                user->logout();
                f.availability->setAvailable(true);
            }
        } else if (flow.startsWith(QLatin1String("sign-out"))) {
            // Both sign-out rows need an open session, so the server goes away only after the
            // sign-in has succeeded.
            QVERIFY(f.signIn(kEmail, kPassword));
            if (flow == QLatin1String("sign-out unreachable"))
                f.availability->setAvailable(false);
        } else if (flow == QLatin1String("remembered token")) {
            f.settings->setting(PN::Core::Settings::RememberedAccessToken)->setValue(f.backend.issueToken(userId));
        }

        // Created after the preparation, so that the signals of those earlier sign-ins and
        // sign-outs stay out of the list.
        SignalRecorder recorder(user);
        if (flow == QLatin1String("password") || flow == QLatin1String("password after offline"))
            user->signIn(kEmail, kPassword);
        else if (flow == QLatin1String("remembered token"))
            user->tryUsingRememberedAccessToken();
        else if (flow == QLatin1String("offline"))
            QVERIFY(PN::Test::signInOffline(*user, kEmail, kPassword));
        else if (flow == QLatin1String("offline confirmed"))
            f.availability->setAvailable(true);
        else
            user->logout();

        // The flows may finish after the call returns, so the wait is for the count, 8 entries for
        // "password"; comparing the lists afterwards shows which entry differs.
        QTRY_COMPARE_WITH_TIMEOUT(recorder.withoutAvatar().size(), expected.size(), 20000);
        QCOMPARE(recorder.withoutAvatar(), expected);
        // Nothing follows late.
        QTest::qWait(100);
        // The wait above ends as soon as the count fits; a ninth signal arriving during these 100
        // ms would make the lists differ.
        QCOMPARE(recorder.withoutAvatar(), expected);
    }
};

QTEST_MAIN(TestUserSignalOrder)
#include "test_user_signal_order.moc"

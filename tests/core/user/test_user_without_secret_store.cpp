// No Secret Service can be reached (no session bus): sign-in still works, the
// tokens live in memory for the session, one warning says so, and nothing is
// written in the clear.
#include "UserTestSupport.h"

#include "support/LogCapture.h"
#include "support/OfflineSignIn.h"
#include "support/UserFixture.h"

#include <QSettings>

using namespace PN::Test;
using namespace UserTest;

class TestUserWithoutSecretStore : public QObject
{
    Q_OBJECT

private slots:
    void signInKeepsTokensInMemory()
    {
        LogCapture log;
        UserFixture f;
        const QString email = QStringLiteral("linus@example.org");
        const QString password = QStringLiteral("no keyring here");
        f.backend.addUser(email, password);
        f.createUser();

        QVERIFY(f.signIn(email, password));
        const QString firstToken = f.user->accessToken();
        QVERIFY(!firstToken.isEmpty());
        QCOMPARE(f.settings->setting(PN::Core::Settings::RememberedAccessToken)->value().toString(), firstToken);

        // A second sign-in of the session: still one warning of the user service.
        f.availability->setAvailable(false);
        f.user->logout();
        f.availability->setAvailable(true);
        QVERIFY(f.signIn(email, password));
        const QString token = f.user->accessToken();
        const QString warning =
            QStringLiteral("The secret store did not take the access token; it is kept in memory for this session only "
                           "(no secret service answers on this desktop)");
        // The store's refusal comes back from its own thread.
        QTRY_COMPARE(log.count(warning), 1);
        QCOMPARE(log.levelOf(warning), QxtLogger::WarningLevel);

        // Offline in the same session: the token comes from memory.
        f.availability->setAvailable(false);
        f.user->logout();
        QVERIFY(PN::Test::signInOffline(*f.user, email, password));
        QCOMPARE(f.user->accessToken(), token);

        // Never in the clear: not in the settings file, the database or the log.
        f.settings.reset();
        const QByteArray ini = fileBytes(f.settingsPath());
        QVERIFY(!ini.contains(firstToken.toUtf8()));
        QVERIFY(!ini.contains(token.toUtf8()));
        const QByteArray dump = databaseDump(f.databasePath());
        QVERIFY(!dump.isEmpty());
        QVERIFY(!dump.contains(firstToken.toUtf8()));
        QVERIFY(!dump.contains(token.toUtf8()));
        const QString logText = log.texts().join(QLatin1Char('\n'));
        QVERIFY(!logText.contains(firstToken));
        QVERIFY(!logText.contains(token));
    }
};

QTEST_MAIN(TestUserWithoutSecretStore)
#include "test_user_without_secret_store.moc"

// The local user records: the remembered addresses and their ages, the
// upgrade of older record tables, and tokens of the older scrambled form.
#include "UserTestSupport.h"

#include "build_config.h"
#include "core/common/Helpers.h"
#include "core/settings/SettingCores.h"
#include "core/user/PasswordHash.h"
#include "support/HeldSecretService.h"
#include "support/OfflineSignIn.h"
#include "support/UserFixture.h"


using namespace PN::Test;
using namespace UserTest;

namespace {

const QString kEmail = QStringLiteral("o'neil \"q\"@example.org");
const QString kPassword = QStringLiteral("pa55word");

QString iso(const QDateTime& time)
{
    return Util::toIsoStringWithOffset(time);
}

QString quoted(const QString& text)
{
    QString copy = text;
    return QLatin1Char('\'') + copy.replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\'');
}

QString tableName(const QString& email)
{
    QString name = email + QLatin1String("_user_data");
    return QLatin1Char('"') + name.replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
}

// A record table as the previous version wrote it (no password check).
void createVersion1Record(const QString& db, const QString& email, const QByteArray& tokenColumn,
                          const QByteArray& avatar, int id)
{
    QVERIFY(execSql(db, QStringLiteral("CREATE TABLE %1 (\"email\" TEXT PRIMARY KEY, \"name\" TEXT, \"token\" BLOB, "
                                       "\"avatar\" BLOB, \"id\" INTEGER)")
                            .arg(tableName(email))));
    QVERIFY(execSql(db, QStringLiteral("INSERT INTO %1 VALUES (%2, 'Old Name', X'%3', X'%4', %5)")
                            .arg(tableName(email), quoted(email), QString::fromLatin1(tokenColumn.toHex()),
                                 QString::fromLatin1(avatar.toHex()))
                            .arg(id)));
    QVERIFY(execSql(db, QStringLiteral("CREATE TABLE IF NOT EXISTS metadata (\"table\" TEXT PRIMARY KEY, version INTEGER)")));
    QVERIFY(execSql(db, QStringLiteral("INSERT INTO metadata VALUES (%1, 1)").arg(quoted(email + QLatin1String("_user_data")))));
}

} // namespace

class TestUserRecords : public QObject
{
    Q_OBJECT

private slots:
    void rememberedEmailsByAge()
    {
        UserFixture f;
        const QDateTime now = QDateTime::currentDateTime();
        QVERIFY(execSql(f.databasePath(), QStringLiteral("CREATE TABLE users (\"email\" TEXT PRIMARY KEY, \"logged\" TEXT)")));
        const QList<QPair<QString, QString>> rows = {
            {QStringLiteral("recent@x"), iso(now.addDays(-1))},
            {QStringLiteral("edge@x"), iso(now.addDays(-90))},          // exactly 90 days: out
            {QStringLiteral("inside@x"), iso(now.addDays(-90).addSecs(120))},
            {QStringLiteral("garbage@x"), QStringLiteral("yesterday-ish")},
            {QStringLiteral("old@x"), iso(now.addDays(-400))},
        };
        for (const auto& row : rows)
            QVERIFY(execSql(f.databasePath(),
                            QStringLiteral("INSERT INTO users VALUES (%1, %2)").arg(quoted(row.first), quoted(row.second))));
        f.createUser();

        QCOMPARE(f.user->rememberedEmails(90), QStringList({QStringLiteral("recent@x"), QStringLiteral("inside@x")}));
        QCOMPARE(f.user->rememberedEmails(),
                 QStringList({QStringLiteral("recent@x"), QStringLiteral("inside@x"), QStringLiteral("edge@x"),
                              QStringLiteral("old@x"), QStringLiteral("garbage@x")}));
        QCOMPARE(f.user->rememberedEmails(-5), f.user->rememberedEmails());
        QVERIFY(f.user->rememberedEmails(0).isEmpty());
        QCOMPARE(f.user->rememberedEmails(500).size(), 4);
        QCOMPARE(f.user->lastRememberedEmail(), QStringLiteral("recent@x"));
        const auto withTimes = f.user->rememberedEmailsWithLastLogin();
        QCOMPARE(withTimes.size(), 5);
        QCOMPARE(withTimes.last().first, QStringLiteral("garbage@x"));
        QVERIFY(!withTimes.last().second.isValid());
        QCOMPARE(withTimes.first().second.toSecsSinceEpoch(), now.addDays(-1).toSecsSinceEpoch());
    }

    void noRememberedEmails()
    {
        UserFixture f;
        f.createUser();
        QVERIFY(f.user->rememberedEmails().isEmpty());
        QVERIFY(f.user->lastRememberedEmail().isEmpty());
        QCOMPARE(PN::Test::canSignInOffline(*f.user, QStringLiteral("nobody@x")), std::optional<bool>(false));
        QVERIFY(!PN::Test::signInOffline(*f.user, QStringLiteral("nobody@x"), QStringLiteral("pw")));
    }

    // A record of the previous version: the next online sign-in adds the
    // password check, keeps the stored picture, and moves the scrambled token
    // into the secret store.
    void versionOneRecordIsUpgraded()
    {
        UserFixture f;
        const int id = f.backend.addUser(kEmail, kPassword, QStringLiteral("New Name"));
        const QByteArray oldAvatar = FakeApiBackend::avatarPng(7);
        const QByteArray scrambled = Util::scramble(QStringLiteral("old-token"), QStringLiteral(PN_BUILD_TOKEN_SCRAMBLE_KEY));
        createVersion1Record(f.databasePath(), kEmail, scrambled, oldAvatar, id);
        // The picture does not arrive: the stored one stays.
        f.server.setReply("GET", QStringLiteral("/avatars/*"), SScriptedReply::noAnswer());
        f.createUser();

        QCOMPARE(PN::Test::canSignInOffline(*f.user, kEmail), std::optional<bool>(false));
        QVERIFY(f.signIn(kEmail, kPassword));
        QCOMPARE(PN::Test::canSignInOffline(*f.user, kEmail), std::optional<bool>(true));
        const QString token = f.user->accessToken();
        f.server.clearAllReplies();
        f.server.closeHeldConnections();
        f.closeDatabase();

        const auto rows = queryRows(f.databasePath(), QStringLiteral("SELECT name, length(token), avatar, id, password_hash FROM %1")
                                                          .arg(tableName(kEmail)));
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0][0].toString(), QStringLiteral("New Name"));
        QCOMPARE(rows[0][1].toInt(), 0);
        QCOMPARE(rows[0][2].toByteArray(), oldAvatar);
        QCOMPARE(rows[0][3].toInt(), id);
        QVERIFY(PN::User::verifyPassword(kPassword, rows[0][4].toString()));
        QCOMPARE(queryRows(f.databasePath(), QStringLiteral("SELECT version FROM metadata WHERE \"table\" = %1")
                                                 .arg(quoted(kEmail + QLatin1String("_user_data"))))
                     .value(0).value(0).toInt(),
                 2);
        CSecretServiceStore store;
        QCOMPARE(store.lookup(QStringLiteral("user-access-token:") + kEmail).value, token);
    }

    // A token that only the scrambled column holds is read back with the key.
    void scrambledTokenReadOnOfflineSignIn()
    {
        UserFixture f;
        CSecretServiceStore().remove(QStringLiteral("user-access-token:") + kEmail);
        createVersion1Record(f.databasePath(), kEmail,
                             Util::scramble(QStringLiteral("legacy-token"), QStringLiteral(PN_BUILD_TOKEN_SCRAMBLE_KEY)),
                             QByteArray("not a picture"), 42);
        QVERIFY(execSql(f.databasePath(), QStringLiteral("ALTER TABLE %1 ADD COLUMN \"password_hash\" TEXT").arg(tableName(kEmail))));
        QVERIFY(execSql(f.databasePath(), QStringLiteral("UPDATE %1 SET password_hash = %2")
                                              .arg(tableName(kEmail), quoted(PN::User::hashPassword(kPassword)))));
        f.createUser();
        f.availability->setAvailable(false);

        QSignalSpy avatar(f.user.get(), &CUser::avatarChanged);
        QVERIFY(PN::Test::signInOffline(*f.user, kEmail, kPassword));
        QCOMPARE(f.user->accessToken(), QStringLiteral("legacy-token"));
        QCOMPARE(f.user->userId(), 42);
        QCOMPARE(f.user->userInfo().name, QStringLiteral("Old Name"));
        // The stored bytes do not decode: the default picture.
        QCOMPARE(f.user->avatar().toImage(), QPixmap(PN::Core::Settings::defaultAvatarPath).toImage());
        QCOMPARE(avatar.count(), 1);
        QCOMPARE(f.user->rememberedEmails(1), QStringList{kEmail});
    }

    // The token of an offline sign-in comes from a keyring that does not answer
    // yet: the sign-in does not wait for it, the token arrives when the keyring
    // answers, and the session's confirmation with the server waits for it.
    void offlineSignInDoesNotWaitForTheKeyring()
    {
        UserFixture f;
        const int id = f.backend.addUser(kEmail, kPassword, QStringLiteral("Old Name"));
        const QString token = f.backend.issueToken(id);
        QVERIFY(CSecretServiceStore().store(QStringLiteral("user-access-token:") + kEmail, QStringLiteral("test"), token) == CAbstractSecretStore::Outcome::Done);
        createVersion1Record(f.databasePath(), kEmail, QByteArray(), QByteArray(), id);
        QVERIFY(execSql(f.databasePath(), QStringLiteral("ALTER TABLE %1 ADD COLUMN \"password_hash\" TEXT").arg(tableName(kEmail))));
        QVERIFY(execSql(f.databasePath(), QStringLiteral("UPDATE %1 SET password_hash = %2")
                                              .arg(tableName(kEmail), quoted(PN::User::hashPassword(kPassword)))));
        // The program's own bound: only the keyring's answer brings the token.
        constexpr int callBoundMs = 10000;
        f.createUser(std::make_shared<CSecretServiceStore>(1000, callBoundMs));
        f.availability->setAvailable(false);

        PN::Test::HeldSecretService held;
        QVERIFY(held.isHeld());
        QVERIFY(PN::Test::signInOffline(*f.user, kEmail, kPassword));
        // Signed in while the keyring was stopped: the token, which only its
        // answer brings, is not there yet (and a sign-in that waited for the
        // lookup would have seen it time out, and no token would come).
        QVERIFY(f.user->accessToken().isEmpty());
        QVERIFY(f.user->isOffline());
        // The server is back before the keyring answers: the confirmation waits.
        f.availability->setAvailable(true);
        QSignalSpy done(f.user.get(), &CUser::afterSigningIn);

        held.release();
        QTRY_COMPARE_WITH_TIMEOUT(f.user->accessToken(), token, callBoundMs);
        QTRY_COMPARE_WITH_TIMEOUT(done.size(), 1, 20000);
        QCOMPARE(done.first().first().value<CUser::SignInType>(), CUser::OfflineSessionConfirmed);
        const auto gets = f.server.requests("GET", QStringLiteral("/users/me"));
        QCOMPARE(gets.size(), 1);
        QCOMPARE(gets[0].query.queryItemValue(QStringLiteral("access_token")), token);
    }
};

QTEST_MAIN(TestUserRecords)
#include "test_user_records.moc"

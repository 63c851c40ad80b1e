// The local records of CUser: the remembered addresses ("users"), the
// per-user record table and the users' tokens in the secret store.
#include "core/user/CUser.h"

#include "build_config.h"
#include "core/common/Helpers.h"
#include "core/database/CAbstractDatabaseManager.h"
#include "core/logging/Log.h"
#include "core/server/availability/CAbstractApiServerAvailabilityChecker.h"
#include "core/settings/CSecretStoreThread.h"
#include "core/settings/SecretOutcomeText.h"
#include "core/user/PasswordHash.h"

#include <algorithm>

namespace {

const QString usersTable = QStringLiteral("users");
const QString userDataSuffix = QStringLiteral("_user_data");
const QString passwordHashColumn = QStringLiteral("password_hash");

// Version 2 added the password check of offline sign-in.
const QStringList userDataFields = {QStringLiteral("email"), QStringLiteral("name"),   QStringLiteral("token"),
                                    QStringLiteral("avatar"), QStringLiteral("id"), passwordHashColumn};
const QStringList userDataTypes = {QStringLiteral("TEXT"), QStringLiteral("TEXT"),    QStringLiteral("BLOB"),
                                   QStringLiteral("BLOB"), QStringLiteral("INTEGER"), QStringLiteral("TEXT")};
constexpr int userDataVersion = 2;

// Secret-store entry of a user's token.
QString tokenEntry(const QString& email)
{
    return QStringLiteral("user-access-token:") + email;
}

bool hasColumn(const CAbstractDatabaseWorker::STableInfo& columns, const QString& name)
{
    return std::any_of(columns.cbegin(), columns.cend(),
                       [&](const CAbstractDatabaseWorker::SColumnInfo& c) { return c.name.compare(name, Qt::CaseInsensitive) == 0; });
}

} // namespace

void CUser::loadRememberedEmails()
{
    const auto db = m_deps.get<CAbstractDatabaseManager>();
    const QStringList fields = {QStringLiteral("email"), QStringLiteral("logged")};
    db->createTable(usersTable, QStringLiteral("email"), fields, {QStringLiteral("TEXT"), QStringLiteral("TEXT")}, 1);
    QList<QVariantList> rows;
    db->get(usersTable, fields, rows, QString());
    for (const QVariantList& row : std::as_const(rows))
        m_rememberedEmails.insert(row.value(0).toString(), QDateTime::fromString(row.value(1).toString(), Qt::ISODate));
}

QList<CUser::EmailWithLastLogin> CUser::rememberedEmailsWithLastLogin() const
{
    QList<EmailWithLastLogin> list;
    list.reserve(m_rememberedEmails.size());
    for (auto it = m_rememberedEmails.cbegin(); it != m_rememberedEmails.cend(); ++it)
        list.append({it.key(), it.value()});
    std::stable_sort(list.begin(), list.end(), [](const EmailWithLastLogin& a, const EmailWithLastLogin& b) {
        if (a.second.isValid() != b.second.isValid())
            return a.second.isValid();
        return a.second > b.second;
    });
    return list;
}

QStringList CUser::rememberedEmails(int days) const
{
    const QDateTime since = QDateTime::currentDateTime().addDays(-days);
    QStringList emails;
    for (const EmailWithLastLogin& entry : rememberedEmailsWithLastLogin()) {
        if (days < 0 || (entry.second.isValid() && entry.second > since))
            emails.append(entry.first);
    }
    return emails;
}

QStringList CUser::rememberedEmails() const
{
    return rememberedEmails(-1);
}

QString CUser::lastRememberedEmail() const
{
    const QStringList emails = rememberedEmails();
    return emails.isEmpty() ? QString() : emails.first();
}

void CUser::prepareUserDataTable(CAbstractDatabaseManager& database, const QString& table)
{
    // Records of version 1 get the password check's column.
    if (database.tableExists(table) && !hasColumn(database.getTableInfo(table), passwordHashColumn))
        database.addColumn(table, passwordHashColumn, QStringLiteral("TEXT"));
    database.createTable(table, QStringLiteral("email"), userDataFields, userDataTypes, userDataVersion);
}

void CUser::saveUserData(const QString& newPasswordHash)
{
    m_userDataTableName = m_userInfo.email + userDataSuffix;
    // The record is read, merged and written on the database thread, also
    // when the session ends meanwhile; what it held is kept here unless the
    // session ended or saved again first.
    SUserRecord record;
    record.table = m_userDataTableName;
    record.email = m_userInfo.email;
    record.name = m_userInfo.name;
    record.id = m_userInfo.id;
    record.avatar = m_avatarData;
    record.newPasswordHash = newPasswordHash;
    record.signedInAt = QDateTime::currentDateTime();
    const quint64 generation = ++m_recordGeneration;
    const auto database = m_deps.get<CAbstractDatabaseManager>();
    database->runAsync<SUserRecord>(
        this,
        [weakDatabase = std::weak_ptr<CAbstractDatabaseManager>(database), record] {
            const auto db = weakDatabase.lock();
            return db ? writeUserRecord(*db, record) : record;
        },
        [this, generation, avatarStores = m_avatarStores](SUserRecord written) {
            m_rememberedEmails.insert(written.email, written.signedInAt);
            if (generation != m_recordGeneration)
                return;
            // An avatar downloaded meanwhile is newer than the stored one.
            if (avatarStores == m_avatarStores)
                m_avatarData = written.avatar;
            m_storedLegacyToken = written.legacyToken;
            m_storedPasswordHash = written.storedPasswordHash;
            storeToken();
        });
}

CUser::SUserRecord CUser::writeUserRecord(CAbstractDatabaseManager& database, SUserRecord record)
{
    prepareUserDataTable(database, record.table);
    QVariantList values;
    database.get(record.table, QStringLiteral("email"), record.email,
                 {QStringLiteral("avatar"), QStringLiteral("token"), passwordHashColumn}, values);
    if (values.size() >= 3) {
        if (values.at(0).isValid() && !values.at(0).toByteArray().isNull())
            record.avatar = values.at(0).toByteArray();
        record.legacyToken = values.at(1).toByteArray();
        record.storedPasswordHash = values.at(2).toString();
    }
    // A token of the older scrambled form stays until the secret store holds
    // the session's token.
    const QString passwordHash = record.newPasswordHash.isEmpty() ? record.storedPasswordHash : record.newPasswordHash;
    database.put(record.table, userDataFields,
                 {record.email, record.name, record.legacyToken.isEmpty() ? QByteArray("", 0) : record.legacyToken,
                  record.avatar, record.id, passwordHash.isEmpty() ? QVariant() : QVariant(passwordHash)});
    database.put(usersTable, {QStringLiteral("email"), QStringLiteral("logged")},
                 {record.email, Util::toIsoStringWithOffset(record.signedInAt)});
    return record;
}

void CUser::storeAvatar(QByteArray data)
{
    ++m_avatarStores;
    m_avatarData = data;
    m_deps.get<CAbstractDatabaseManager>()->update(m_userDataTableName, QStringLiteral("email"), m_userInfo.email,
                                                   {QStringLiteral("avatar")}, {data}, QString());
}

CUser::SOfflineRecord CUser::readOfflineRecord(CAbstractDatabaseManager& database, const QString& email,
                                              const QString& password)
{
    SOfflineRecord record;
    record.email = email;
    const QString check = storedPasswordHash(database, email);
    record.hasPasswordCheck = !check.isEmpty();
    record.passwordMatches = record.hasPasswordCheck && PN::User::verifyPassword(password, check);
    if (!record.passwordMatches)
        return record;

    const QString table = email + userDataSuffix;
    prepareUserDataTable(database, table);
    QVariantList values;
    database.get(table, QStringLiteral("email"), email, userDataFields.mid(0, 5), values);
    if (values.size() >= 5) {
        record.found = true;
        record.legacyToken = values.at(2).toByteArray();
        record.id = values.at(4).toInt();
        record.name = values.at(1).toString();
        if (values.at(3).isValid() && !values.at(3).toByteArray().isNull())
            record.avatar = values.at(3).toByteArray();
    }
    record.signedInAt = QDateTime::currentDateTime();
    database.put(usersTable, {QStringLiteral("email"), QStringLiteral("logged")},
                 {email, Util::toIsoStringWithOffset(record.signedInAt)});
    return record;
}

void CUser::takeInStoredUserRecord(const SOfflineRecord& record)
{
    m_userDataTableName = record.email + userDataSuffix;
    m_avatarData.clear();
    if (record.found) {
        m_accessToken = readToken(record.legacyToken);
        m_userInfo.id = record.id;
        m_userInfo.name = record.name;
        m_avatarData = record.avatar;
    }
    if (!m_avatarData.isNull()) {
        if (!m_avatar.loadFromData(m_avatarData) || m_avatar.width() == 0 || m_avatar.height() == 0) {
            m_avatar = QPixmap();
            m_avatarData.clear();
        }
    }
}

QString CUser::storedPasswordHash(CAbstractDatabaseManager& database, const QString& email)
{
    const QString table = email + userDataSuffix;
    if (email.isEmpty() || !database.tableExists(table) || !hasColumn(database.getTableInfo(table), passwordHashColumn))
        return {};
    QVariantList values;
    database.get(table, QStringLiteral("email"), email, {passwordHashColumn}, values);
    return values.value(0).toString();
}

void CUser::storeToken()
{
    const QString email = m_userInfo.email;
    const QString token = m_accessToken;
    const QByteArray legacyToken = m_storedLegacyToken;
    const QString table = m_userDataTableName;
    m_sessionTokens.insert(email, token);
    auto answered = [this, email, legacyToken, table](CAbstractSecretStore::Outcome outcome) {
        if (outcome != CAbstractSecretStore::Outcome::Done) {
            if (!m_tokenStoreWarned) {
                m_tokenStoreWarned = true;
                logWarning(QStringLiteral("The secret store did not take the access token; it is kept in memory "
                                          "for this session only (%1)")
                               .arg(secretOutcomeText(outcome)));
            }
            return;
        }
        if (!legacyToken.isEmpty())
            m_deps.get<CAbstractDatabaseManager>()->update(table, QStringLiteral("email"), email,
                                                           {QStringLiteral("token")}, {QByteArray("", 0)}, QString());
    };
    if (!m_tokenStore)
        answered(CAbstractSecretStore::Outcome::Unavailable);
    else if (token.isEmpty())
        m_tokenStore->remove(tokenEntry(email), this, answered);
    else
        m_tokenStore->store(tokenEntry(email), QStringLiteral("Pendulo: access token of %1").arg(email), token, this,
                            answered);
}

QString CUser::readToken(const QByteArray& legacyToken)
{
    const QString& email = m_userInfo.email;
    const auto known = m_sessionTokens.constFind(email);
    if (known != m_sessionTokens.cend())
        return known.value();
    const QString provisional =
        legacyToken.isEmpty() ? QString() : Util::unscramble(legacyToken, QStringLiteral(PN_BUILD_TOKEN_SCRAMBLE_KEY));
    if (m_tokenStore) {
        ++m_tokenLookups;
        m_tokenStore->lookup(tokenEntry(email), this,
                             [this, email, provisional](const CAbstractSecretStore::SLookup& found) {
                                 --m_tokenLookups;
                                 onStoredTokenFound(email, provisional,
                                                    found.status == CAbstractSecretStore::Status::Found ? found.value
                                                                                                        : QString());
                             });
    }
    return provisional;
}

void CUser::hasStoredToken(const QString& email, QObject* context, std::function<void(bool)> answer) const
{
    if (!m_tokenStore) {
        QMetaObject::invokeMethod(context, [answer = std::move(answer)] { answer(false); }, Qt::QueuedConnection);
        return;
    }
    m_tokenStore->lookup(tokenEntry(email), context,
                         [answer = std::move(answer)](const CAbstractSecretStore::SLookup& found) {
                             answer(found.status == CAbstractSecretStore::Status::Found && !found.value.isEmpty());
                         });
}

void CUser::onStoredTokenFound(const QString& email, const QString& provisional, const QString& token)
{
    // Only for the session that asked, and only while it still holds what it was given.
    if (!token.isEmpty() && m_authenticated && m_offline && m_userInfo.email == email && m_accessToken == provisional)
        m_accessToken = token;
    if (m_tokenLookups == 0 && m_refreshAfterLookup) {
        m_refreshAfterLookup = false;
        refreshUserInfo(m_deps.get<CAbstractApiServerAvailabilityChecker>()->isAvailable());
    }
}

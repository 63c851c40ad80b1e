// The local records of CUser: the remembered addresses ("users"), the
// per-user record table and the users' tokens in the secret store.
#include "core/user/CUser.h"

#include "build_config.h"
#include "core/common/Helpers.h"
#include "core/database/CAbstractDatabaseManager.h"
#include "core/logging/Log.h"
#include "core/settings/CAbstractSecretStore.h"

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

void CUser::updateLastLogin()
{
    const QDateTime now = QDateTime::currentDateTime();
    m_rememberedEmails.insert(m_userInfo.email, now);
    m_deps.get<CAbstractDatabaseManager>()->put(usersTable, {QStringLiteral("email"), QStringLiteral("logged")},
                                                {m_userInfo.email, Util::toIsoStringWithOffset(now)});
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

void CUser::createUserDataTable()
{
    const auto db = m_deps.get<CAbstractDatabaseManager>();
    m_userDataTableName = m_userInfo.email + userDataSuffix;
    // Records of version 1 get the password check's column.
    if (db->tableExists(m_userDataTableName) && !hasColumn(db->getTableInfo(m_userDataTableName), passwordHashColumn))
        db->addColumn(m_userDataTableName, passwordHashColumn, QStringLiteral("TEXT"));
    db->createTable(m_userDataTableName, QStringLiteral("email"), userDataFields, userDataTypes, userDataVersion);
}

void CUser::saveUserData()
{
    createUserDataTable();
    readStoredAvatar();
    storeUserRecord();
}

void CUser::readStoredAvatar()
{
    m_storedLegacyToken.clear();
    m_storedPasswordHash.clear();
    QVariantList values;
    m_deps.get<CAbstractDatabaseManager>()->get(m_userDataTableName, QStringLiteral("email"), m_userInfo.email,
                                                {QStringLiteral("avatar"), QStringLiteral("token"), passwordHashColumn},
                                                values);
    if (values.size() < 3)
        return;
    if (values.at(0).isValid() && !values.at(0).toByteArray().isNull())
        m_avatarData = values.at(0).toByteArray();
    m_storedLegacyToken = values.at(1).toByteArray();
    m_storedPasswordHash = values.at(2).toString();
}

void CUser::storeUserRecord()
{
    // A token of the older scrambled form leaves the record only once the
    // secret store holds the session's token.
    const bool tokenStored = storeToken();
    const QByteArray tokenColumn = tokenStored ? QByteArray("", 0) : m_storedLegacyToken;
    const QString passwordHash = m_newPasswordHash.isEmpty() ? m_storedPasswordHash : m_newPasswordHash;
    m_deps.get<CAbstractDatabaseManager>()->put(
        m_userDataTableName, userDataFields,
        {m_userInfo.email, m_userInfo.name, tokenColumn, m_avatarData, m_userInfo.id,
         passwordHash.isEmpty() ? QVariant() : QVariant(passwordHash)});
    updateLastLogin();
}

void CUser::storeAvatar(QByteArray data)
{
    m_avatarData = data;
    m_deps.get<CAbstractDatabaseManager>()->update(m_userDataTableName, QStringLiteral("email"), m_userInfo.email,
                                                   {QStringLiteral("avatar")}, {data}, QString());
}

void CUser::loadStoredUserRecord()
{
    m_avatarData.clear();
    QVariantList values;
    m_deps.get<CAbstractDatabaseManager>()->get(m_userDataTableName, QStringLiteral("email"), m_userInfo.email,
                                                userDataFields.mid(0, 5), values);
    if (values.size() >= 5) {
        m_accessToken = readToken(values.at(2).toByteArray());
        m_userInfo.id = values.at(4).toInt();
        m_userInfo.name = values.at(1).toString();
        if (values.at(3).isValid() && !values.at(3).toByteArray().isNull())
            m_avatarData = values.at(3).toByteArray();
    }
    if (!m_avatarData.isNull()) {
        if (!m_avatar.loadFromData(m_avatarData) || m_avatar.width() == 0 || m_avatar.height() == 0) {
            m_avatar = QPixmap();
            m_avatarData.clear();
        }
    }
}

QString CUser::storedPasswordHash(const QString& email) const
{
    const auto db = m_deps.get<CAbstractDatabaseManager>();
    const QString table = email + userDataSuffix;
    if (email.isEmpty() || !db->tableExists(table) || !hasColumn(db->getTableInfo(table), passwordHashColumn))
        return {};
    QVariantList values;
    db->get(table, QStringLiteral("email"), email, {passwordHashColumn}, values);
    return values.value(0).toString();
}

bool CUser::storeToken()
{
    const QString& email = m_userInfo.email;
    const bool stored =
        m_tokenStore && (m_accessToken.isEmpty()
                             ? m_tokenStore->remove(tokenEntry(email))
                             : m_tokenStore->store(tokenEntry(email), QStringLiteral("Pendulo: access token of %1").arg(email),
                                                   m_accessToken));
    if (stored) {
        m_unstoredTokens.remove(email);
        return true;
    }
    // Never in the clear: the token lives in memory for this session.
    m_unstoredTokens.insert(email, m_accessToken);
    if (!m_tokenStoreWarned) {
        m_tokenStoreWarned = true;
        logWarning("The secret store did not take the access token; it is kept in memory for this session only");
    }
    return false;
}

QString CUser::readToken(const QByteArray& legacyToken)
{
    const QString& email = m_userInfo.email;
    const auto unstored = m_unstoredTokens.constFind(email);
    if (unstored != m_unstoredTokens.cend())
        return unstored.value();
    if (m_tokenStore) {
        const CAbstractSecretStore::SLookup found = m_tokenStore->lookup(tokenEntry(email));
        if (found.status == CAbstractSecretStore::Status::Found)
            return found.value;
    }
    if (!legacyToken.isEmpty())
        return Util::unscramble(legacyToken, QStringLiteral(PN_BUILD_TOKEN_SCRAMBLE_KEY));
    return {};
}

#pragma once
// Records the user session's signals as text, and reads the program's files
// the way a person at the machine could.
#include "core/user/CUser.h"

#include <QFile>
#include <QMetaEnum>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QUuid>

namespace UserTest {

class SignalRecorder
{
public:
    explicit SignalRecorder(CUser* user)
    {
        auto add = [this](const QString& text) { names.append(text); };
        auto b = [](bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); };
        auto type = [](CUser::SignInType t) {
            return QString::fromLatin1(QMetaEnum::fromType<CUser::SignInType>().valueToKey(t));
        };
        QObject::connect(user, &CUser::authenticatedChanged, user,
                         [=](bool v) { add(QStringLiteral("authenticatedChanged(%1)").arg(b(v))); });
        QObject::connect(user, &CUser::aboutToSignIn, user, [=] { add(QStringLiteral("aboutToSignIn")); });
        QObject::connect(user, &CUser::signedIn, user, [=](bool offline, CUser::SignInType t) {
            add(QStringLiteral("signedIn(%1,%2)").arg(b(offline), type(t)));
        });
        QObject::connect(user, &CUser::afterSigningIn, user,
                         [=](CUser::SignInType t) { add(QStringLiteral("afterSigningIn(%1)").arg(type(t))); });
        QObject::connect(user, &CUser::signedOff, user, [=] { add(QStringLiteral("signedOff")); });
        QObject::connect(user, &CUser::signInRequested, user, [=] { add(QStringLiteral("signInRequested")); });
        QObject::connect(user, &CUser::signOffRequested, user, [=] { add(QStringLiteral("signOffRequested")); });
        QObject::connect(user, &CUser::avatarChanged, user, [=](const QPixmap&) { add(QStringLiteral("avatarChanged")); });
        QObject::connect(user, &CUser::userInfoChanged, user,
                         [=](const PN::Api::SUserInfo&) { add(QStringLiteral("userInfoChanged")); });
        QObject::connect(user, &CUser::authenticationProgressChanged, user,
                         [=](bool v) { add(QStringLiteral("authenticationProgressChanged(%1)").arg(b(v))); });
        QObject::connect(user, &CUser::logoutInProgressChanged, user,
                         [=](bool v) { add(QStringLiteral("logoutInProgressChanged(%1)").arg(b(v))); });
        QObject::connect(user, &CUser::getUserInfoInProgressChanged, user,
                         [=](bool v) { add(QStringLiteral("getUserInfoInProgressChanged(%1)").arg(b(v))); });
        QObject::connect(user, &CUser::sessionExpired, user, [=](const QString& email, bool relogin) {
            add(QStringLiteral("sessionExpired(%1,%2)").arg(email, b(relogin)));
        });
        QObject::connect(user, &CUser::loginMessage, user, [=](const QString& message, bool success) {
            add(QStringLiteral("loginMessage(%1,%2)").arg(message, b(success)));
        });
    }

    // The signals recorded so far, without avatarChanged (it comes whenever the
    // download arrives).
    QStringList withoutAvatar() const
    {
        QStringList list = names;
        list.removeAll(QStringLiteral("avatarChanged"));
        return list;
    }

    QStringList names;
};

// Rows of a query on the database file, through a connection of the test's own.
inline QList<QVariantList> queryRows(const QString& path, const QString& sql)
{
    QList<QVariantList> rows;
    const QString name = QUuid::createUuid().toString();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(sql)) {
                while (query.next()) {
                    QVariantList row;
                    for (int i = 0; i < query.record().count(); ++i)
                        row.append(query.value(i));
                    rows.append(row);
                }
            }
        }
    }
    QSqlDatabase::removeDatabase(name);
    return rows;
}

inline bool execSql(const QString& path, const QString& sql)
{
    bool ok = false;
    const QString name = QUuid::createUuid().toString();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery query(db);
            ok = query.exec(sql);
        }
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

// Every byte of the database file and its SQL text, for searching secrets.
inline QByteArray databaseDump(const QString& path)
{
    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), path, QStringLiteral(".dump")});
    sqlite.waitForFinished(20000);
    QFile file(path);
    QByteArray all = sqlite.readAllStandardOutput();
    if (file.open(QIODevice::ReadOnly))
        all += file.readAll();
    return all;
}

inline QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace UserTest

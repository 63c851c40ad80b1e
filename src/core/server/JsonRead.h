#pragma once
// Reading reply JSON: a missing key or a value of another type gives the default.
// The readers of ids and user records say "none" instead, so that a reply
// becomes a record only when the fields it is known by are usable.
#include "core/api/SUserInfo.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUrl>

#include <optional>

namespace PN::Server::Request::Json {

inline int toInt(const QJsonValue& value)
{
    return value.isDouble() ? value.toInt(0) : 0;
}

inline QString toString(const QJsonValue& value)
{
    return value.toString();
}

inline bool toBool(const QJsonValue& value)
{
    return value.toBool(false);
}

// ISO 8601; invalid when missing or unparsable.
inline QDateTime toDateTime(const QJsonValue& value)
{
    return QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
}

// A server id: a whole number from 1 to INT_MAX; 0 for anything else (missing,
// another type, a fraction, zero, negative, out of range).
inline int toId(const QJsonValue& value)
{
    const int id = toInt(value);
    return id > 0 ? id : 0;
}

// The longest address mail transport allows; the e-mail also names the
// user's tables.
constexpr qsizetype kMaxEmailLength = 254;

// An e-mail address: a string with text on both sides of an "@", at most
// kMaxEmailLength characters; empty for anything else.
inline QString toEmail(const QJsonValue& value)
{
    const QString text = value.toString();
    const qsizetype at = text.indexOf(QLatin1Char('@'));
    if (text.size() > kMaxEmailLength || at <= 0 || at == text.size() - 1)
        return {};
    return text;
}

// Far above any real token: it travels with every request and is kept in the
// secret store, so a reply cannot make it arbitrarily large.
constexpr qsizetype kMaxAccessTokenLength = 4096;

// An access token: a non-empty string of at most kMaxAccessTokenLength
// characters; empty for anything else.
inline QString toAccessToken(const QJsonValue& value)
{
    const QString text = value.toString();
    return text.size() <= kMaxAccessTokenLength ? text : QString();
}

// The "user" object of login and user-info replies; none, with the reason in
// problem, when its id or e-mail is missing or unusable.
inline std::optional<PN::Api::SUserInfo> toUserInfo(const QJsonValue& value, QString* problem)
{
    const QJsonObject user = value.toObject();
    PN::Api::SUserInfo info;
    info.id = toId(user.value(QLatin1String("id")));
    info.email = toEmail(user.value(QLatin1String("email")));
    if (!value.isObject())
        *problem = QStringLiteral("no \"user\" object");
    else if (info.id == 0)
        *problem = QStringLiteral("\"user\".\"id\" is not a positive whole number");
    else if (info.email.isEmpty())
        *problem = QStringLiteral("\"user\".\"email\" is not an e-mail address");
    else
        problem->clear();
    if (!problem->isEmpty())
        return std::nullopt;
    info.name = toString(user.value(QLatin1String("name")));
    info.avatarUrl = QUrl(toString(user.value(QLatin1String("avatar_url"))), QUrl::TolerantMode);
    return info;
}

// The id of the "project" object of create and edit replies; 0, with the
// reason in problem, when the id is unusable or the name is no text.
inline int toProjectId(const QJsonObject& project, QString* problem)
{
    const int id = toId(project.value(QLatin1String("id")));
    if (id == 0)
        *problem = QStringLiteral("\"project\".\"id\" is not a positive whole number");
    else if (toString(project.value(QLatin1String("name"))).isEmpty())
        *problem = QStringLiteral("\"project\".\"name\" is not a name");
    else
        problem->clear();
    return problem->isEmpty() ? id : 0;
}

} // namespace PN::Server::Request::Json

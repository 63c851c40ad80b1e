#pragma once
// Reading reply JSON: a missing key or a value of another type gives the default.
#include "core/api/SUserInfo.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUrl>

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

// The "user" object of login and user-info replies.
inline PN::Api::SUserInfo toUserInfo(const QJsonObject& user)
{
    PN::Api::SUserInfo info;
    info.id = toInt(user.value(QLatin1String("id")));
    info.email = toString(user.value(QLatin1String("email")));
    info.name = toString(user.value(QLatin1String("name")));
    info.avatarUrl = QUrl(toString(user.value(QLatin1String("avatar_url"))), QUrl::TolerantMode);
    return info;
}

} // namespace PN::Server::Request::Json

#pragma once
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

namespace PN::Server::Request {

using QueryItems = QList<QPair<QString, QString>>;

// The form encoding of request fields: every value percent-encoded as UTF-8
// (all but A-Z a-z 0-9 - . _ ~), pairs as key=value joined by "&" in order,
// and no "+" left literal, so a value arrives exactly as given.
QByteArray encodeFormFields(const QueryItems& items);

// The URL of a request as it may be logged: the value of every
// "access_token" query item written as "********".
QString urlForLog(const QUrl& url);

} // namespace PN::Server::Request

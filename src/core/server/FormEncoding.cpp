/*
 * Encodes request fields as form data and masks access tokens in URLs meant for the log.
 */
#include "core/server/FormEncoding.h"

#include <QRegularExpression>
#include <QUrlQuery>

namespace PN::Server::Request {

QByteArray encodeFormFields(const QueryItems& items)
{
    QueryItems encoded;
    encoded.reserve(items.size());
    for (const auto& [key, value] : items)
        encoded.append({key, QString::fromLatin1(QUrl::toPercentEncoding(value))});
    QUrlQuery query;
    query.setQueryItems(encoded);
    // Values already hold "%2B" here, but keys were not encoded above; a "+" left in one would be
    // decoded as a space.
    return query.toString(QUrl::FullyEncoded).toUtf8().replace('+', "%2B");
}

QString urlForLog(const QUrl& url)
{
    // Works on the encoded text, so no other part of the URL changes.
    static const QRegularExpression token(QStringLiteral("([?&])access_token=[^&#]*"));
    QString text = url.toString(QUrl::FullyEncoded);
    text.replace(token, QStringLiteral("\\1access_token=********"));
    return text;
}

} // namespace PN::Server::Request

#include "application_manager/UrlForLog.h"

#include <QStringList>

namespace Util {

namespace {
const QString kMask = QStringLiteral("********");
}

QString urlWithoutCredentials(const QString& url)
{
    // Text-based, so that the rest of the URL is logged exactly as given.
    const qsizetype schemeEnd = url.indexOf(QLatin1String("://"));
    if (schemeEnd < 0)
        return url;
    const qsizetype authorityStart = schemeEnd + 3;
    // The authority ends at the first "/", "?" or "#" after "://", or at the end of the text, so
    // an "@" in a path or query is not taken for the end of a password.
    qsizetype authorityEnd = url.size();
    for (const QChar end : {QLatin1Char('/'), QLatin1Char('?'), QLatin1Char('#')}) {
        const qsizetype at = url.indexOf(end, authorityStart);
        if (at >= 0 && at < authorityEnd)
            authorityEnd = at;
    }
    const qsizetype userInfoEnd = url.lastIndexOf(QLatin1Char('@'), authorityEnd - 1);
    if (userInfoEnd < authorityStart)
        return url;
    return url.left(authorityStart) + url.mid(userInfoEnd + 1);
}

QString urlWithMaskedQueryItem(const QString& url, const QString& item)
{
    const qsizetype queryStart = url.indexOf(QLatin1Char('?'));
    if (queryStart < 0)
        return url;
    qsizetype queryEnd = url.indexOf(QLatin1Char('#'), queryStart);
    if (queryEnd < 0)
        queryEnd = url.size();

    QStringList pairs = url.mid(queryStart + 1, queryEnd - queryStart - 1).split(QLatin1Char('&'));
    bool masked = false;
    for (QString& pair : pairs) {
        const qsizetype equals = pair.indexOf(QLatin1Char('='));
        if (pair.left(equals < 0 ? pair.size() : equals) != item)
            continue;
        // An item without "=" also gets the mask, and repeated items are each masked.
        pair = item + QLatin1Char('=') + kMask;
        masked = true;
    }
    if (!masked)
        return url;
    return url.left(queryStart + 1) + pairs.join(QLatin1Char('&')) + url.mid(queryEnd);
}

QString crashReportUrlForLog(const QString& url)
{
    return urlWithMaskedQueryItem(urlWithoutCredentials(url), QStringLiteral("sentry_key"));
}

} // namespace Util

#pragma once
// URLs that reach the log: whatever credentials they carry stay out of it.
#include <QString>

namespace Util {

// The text without the user name and password of its authority
// ("https://u:p@host/x" gives "https://host/x"); any other text unchanged.
QString urlWithoutCredentials(const QString& url);

// The text with the value of every query item named item written as
// "********"; everything else unchanged, character for character.
QString urlWithMaskedQueryItem(const QString& url, const QString& item);

// How the crash-report upload URL is logged: no credentials, "sentry_key" masked.
QString crashReportUrlForLog(const QString& url);

} // namespace Util

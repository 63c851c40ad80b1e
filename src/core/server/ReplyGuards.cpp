#include "core/server/ReplyGuards.h"

#include "core/logging/Log.h"
#include "core/server/FormEncoding.h"

#include <QPointer>

namespace PN::Server {

namespace {

const char* const kAbortReasonProperty = "pn_abort_reason";

} // namespace

bool isNetworkFailure(QNetworkReply::NetworkError error)
{
    // 1..99 connection errors, 101..199 proxy errors; a protocol failure is a
    // broken exchange (truncated or unreadable answer).
    return (error > QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied)
        || error == QNetworkReply::ProtocolFailure;
}

void abortReply(QNetworkReply* reply, const QString& reason)
{
    if (!reply || reply->isFinished())
        return;
    reply->setProperty(kAbortReasonProperty, reason);
    reply->abort();
}

QString abortReason(const QNetworkReply* reply)
{
    return reply ? reply->property(kAbortReasonProperty).toString() : QString();
}

QString networkFailureText(const QNetworkReply* reply)
{
    const QString reason = abortReason(reply);
    return reason.isEmpty() && reply ? reply->errorString() : reason;
}

void limitReplyBody(QNetworkReply* reply, qint64 maxBytes)
{
    if (!reply)
        return;
    const auto check = [reply, maxBytes](qint64 received, qint64 announced) {
        if ((received <= maxBytes && announced <= maxBytes) || !abortReason(reply).isEmpty())
            return;
        const QString reason = QStringLiteral("Reply body larger than %1 bytes").arg(maxBytes);
        logWarning(QStringLiteral("Reply aborted: %1 (%2)").arg(reason, Request::urlForLog(reply->url())));
        abortReply(reply, reason);
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, check] {
        check(0, reply->header(QNetworkRequest::ContentLengthHeader).toLongLong());
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, check);
}

} // namespace PN::Server

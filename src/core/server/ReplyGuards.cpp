#include "core/server/ReplyGuards.h"

#include "core/logging/Log.h"
#include "core/server/FormEncoding.h"

#include <QPointer>

#include <limits>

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

bool replyBrokeOff(const QNetworkReply* reply)
{
    return reply && (isNetworkFailure(reply->error()) || !abortReason(reply).isEmpty());
}

void limitReplyBody(QNetworkReply* reply, qint64 maxBytes)
{
    if (!reply)
        return;
    // Without a read buffer limit Qt's network thread reads whatever the
    // server sends as fast as it comes and queues it for this thread, which
    // then never gets to see the body grow: an endless body takes memory
    // without bound and keeps its connection busy even after an abort. With
    // a limit Qt stops reading the socket once that much waits unread.
    // Twice the body limit, because Qt may stop short of its buffer by up to
    // one block: a body within the limit always arrives whole, and a longer
    // one is seen to pass the limit (or, should Qt stop exactly at it, ends
    // at the time-out).
    reply->setReadBufferSize(maxBytes <= std::numeric_limits<qint64>::max() / 2 ? 2 * maxBytes : 0);
    const auto check = [reply, maxBytes](qint64 received, qint64 announced) {
        if ((received <= maxBytes && announced <= maxBytes) || !abortReason(reply).isEmpty())
            return;
        const QString reason = QStringLiteral("Reply body larger than %1 bytes").arg(maxBytes);
        logWarning(QStringLiteral("Reply aborted: %1 (%2)").arg(reason, Request::urlForLog(reply->url())));
        // The reason is kept even when the reply has already finished (Qt
        // reports a body's last progress after marking the reply finished,
        // just before it emits finished): it alone makes the reply a failure.
        reply->setProperty(kAbortReasonProperty, reason);
        if (!reply->isFinished())
            reply->abort();
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, check] {
        check(0, reply->header(QNetworkRequest::ContentLengthHeader).toLongLong());
    });
    // downloadProgress is throttled: a fast body can arrive whole between two
    // reports. Every chunk comes with readyRead; nobody reads a guarded
    // reply before it ends, so what is available is what was received.
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, check] { check(reply->bytesAvailable(), -1); });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, check);
}

} // namespace PN::Server

#include "core/server/CAbstractApiRequest.h"

#include "core/common/Helpers.h"
#include "core/common/UrlJoin.h"
#include "core/logging/Log.h"
#include "core/server/ReplyGuards.h"

#include <QMutex>
#include <QNetworkReply>
#include <QSet>
#include <QUrlQuery>

using namespace PN::Server::Request;

namespace {

// Ids of the requests alive, on any thread. A random id drawn twice among
// requests in flight at the same time would hand one reply to both and none
// to the other.
struct SLiveRequestIds
{
    QMutex mutex;
    QSet<quint32> ids;
};

SLiveRequestIds& liveRequestIds()
{
    // Never destroyed: requests may still go during the program's exit.
    static auto* const live = new SLiveRequestIds;
    return *live;
}

quint32 drawUniqueRequestId()
{
    SLiveRequestIds& live = liveRequestIds();
    const QMutexLocker lock(&live.mutex);
    quint32 id = 0;
    do {
        id = static_cast<quint32>(Util::randomId());
    } while (live.ids.contains(id));
    live.ids.insert(id);
    return id;
}

} // namespace

CAbstractApiRequest::CAbstractApiRequest()
    : m_requestId(drawUniqueRequestId())
{
}

CAbstractApiRequest::~CAbstractApiRequest()
{
    SLiveRequestIds& live = liveRequestIds();
    const QMutexLocker lock(&live.mutex);
    live.ids.remove(m_requestId);
}

RequestType CAbstractApiRequest::type() const
{
    return Unknown;
}

QString CAbstractApiRequest::typeName() const
{
    return requestTypeName(type());
}

PN::Api::ProjectId CAbstractApiRequest::projectId() const
{
    return 0;
}

QNetworkRequest CAbstractApiRequest::createNetworkRequest(const QString& baseUrl) const
{
    QUrl url(Util::joinUrl(baseUrl, path()), QUrl::TolerantMode);

    const QByteArray body = data();
    qsizetype contentLength = body.size();
    if (verb() == Get || verb() == Delete) {
        if (!body.isEmpty())
            url.setQuery(QString::fromUtf8(body), QUrl::StrictMode);
        contentLength = 0;
    }

    QNetworkRequest request(url);
    // "Host" is left to Qt, which writes the port when it is not the scheme's
    // default (HTTP/1.1 needs it there).
    request.setRawHeader("Content-Type", "application/x-www-form-urlencoded");
    request.setRawHeader("Accept-version", "v1");
    request.setRawHeader("Accept", "*/*");
    request.setRawHeader("Content-Length", QByteArray::number(contentLength));
    return request;
}

QByteArray CAbstractApiRequest::data() const
{
    return encodeFormFields(queryItems());
}

QByteArray CAbstractApiRequest::dataToLog() const
{
    return data();
}

SApiRequestResult* CAbstractApiRequest::parseReply(QNetworkReply* reply) const
{
    Result* result = createResult();
    result->success = false;
    // A reply that broke off (time-out, lost connection, body too large) may
    // carry a status and part of a body: it is never an answer.
    if (PN::Server::replyBrokeOff(reply)) {
        result->responseCode = 0;
        result->errorDescription = PN::Server::networkFailureText(reply);
        parseErrorResponse(result, QJsonDocument());
        return result;
    }

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result->responseCode = status;
    result->replyData = reply->bytesAvailable() > 0 ? reply->readAll() : QByteArray();

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(result->replyData, &parseError);

    if (status >= 200 && status <= 206) {
        if (!result->replyData.isEmpty() && document.isNull()) {
            result->errorDescription = tr("Couldn't parse JSON successful response");
            logInvalidReply(*result, QStringLiteral("the body is not JSON (%1)").arg(parseError.errorString()));
        } else {
            result->success = true;
            parseSuccessResponse(result, document);
        }
    } else if (status == 401) {
        result->errorDescription = tr("You are not authorized (probably your session expired)");
    } else if (status == 403) {
        result->errorDescription = tr("Requested action forbidden");
    } else if (status == 422) {
        result->errorDescription = tr("Request payload is not valid");
    } else if (status == 500) {
        result->errorDescription = tr("Request failed due to server error");
    } else {
        result->errorDescription = reply->errorString();
    }

    if (!result->success)
        parseErrorResponse(result, document);
    return result;
}

qint64 CAbstractApiRequest::replyBodyLimit() const
{
    return PN::Server::kApiReplyBodyLimit;
}

quint32 CAbstractApiRequest::requestId() const
{
    return m_requestId;
}

void CAbstractApiRequest::parseSuccessResponse(Result*, const QJsonDocument&) const
{
}

void CAbstractApiRequest::parseErrorResponse(Result*, const QJsonDocument&) const
{
}

CAbstractApiRequest::QueryItems CAbstractApiRequest::queryItems() const
{
    return {};
}

void CAbstractApiRequest::rejectReply(Result* result, const QString& reason) const
{
    result->success = false;
    result->errorDescription = tr("Invalid reply from the server: %1").arg(reason);
    logInvalidReply(*result, reason);
}

void CAbstractApiRequest::logInvalidReply(const Result& result, const QString& reason) const
{
    logWarning(QStringLiteral("Invalid reply to the %1 request (request id: %2, HTTP code: %3): %4")
                   .arg(typeName())
                   .arg(requestId())
                   .arg(result.responseCode)
                   .arg(reason));
}

QString substituteProjectId(const QString& pathTemplate, int projectId)
{
    QString result = pathTemplate;
    return result.replace(QStringLiteral(":project_id"), QString::number(projectId), Qt::CaseSensitive);
}

QString substituteActivityId(const QString& pathTemplate, int activityId)
{
    QString result = pathTemplate;
    return result.replace(QStringLiteral(":activity_id"), QString::number(activityId), Qt::CaseSensitive);
}

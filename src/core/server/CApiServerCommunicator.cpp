#include "core/server/CApiServerCommunicator.h"

#include "core/logging/Log.h"
#include "core/server/CAbstractApiRequest.h"
#include "core/server/CAbstractApiRequestQueryMixin.h"
#include "core/server/CAbstractNetworkAccessManager.h"
#include "core/server/CRequestResendPolicy.h"
#include "core/server/FormEncoding.h"
#include "core/server/ReplyGuards.h"

#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QStringList>

#include <algorithm>

using namespace PN::Server::Request;

CApiServerCommunicator::CApiServerCommunicator(const Deps& deps)
    : m_deps(deps)
    , m_resendPolicy(new CRequestResendPolicy)
    , m_replyBodyLimit(PN::Server::kApiReplyBodyLimit)
{
    m_deps.checkAll();
    QNetworkProxyFactory::setUseSystemConfiguration(true);
    qRegisterMetaType<std::shared_ptr<const SApiRequestResult>>("std::shared_ptr<const PN::Server::Request::SApiRequestResult>");
    qRegisterMetaType<RequestType>("PN::Server::Request::RequestType");
}

CApiServerCommunicator::~CApiServerCommunicator()
{
    // The policy frees the requests it keeps: nobody is left to hear of it.
    for (const QMetaObject::Connection& connection : std::as_const(m_waitingForResend))
        disconnect(connection);
    m_waitingForResend.clear();
    qDeleteAll(m_mixins);
    m_mixins.clear();
    clear();
    delete m_resendPolicy;
}

QString CApiServerCommunicator::baseUrl() const
{
    return m_baseUrl;
}

void CApiServerCommunicator::setBaseUrl(const QString& baseUrl)
{
    m_baseUrl = baseUrl;
}

void CApiServerCommunicator::addApiRequestMixin(CAbstractApiRequestQueryMixin* mixin)
{
    m_mixins.append(mixin);
}

void CApiServerCommunicator::setRequestResendPolicy(CRequestResendPolicy* policy)
{
    if (policy == m_resendPolicy)
        return;
    delete m_resendPolicy;
    m_resendPolicy = policy;
}

uint CApiServerCommunicator::sendRequest(CAbstractApiRequest* apiRequest, uint timeout)
{
    if (!apiRequest)
        return 0;
    if (const auto waiting = m_waitingForResend.find(apiRequest); waiting != m_waitingForResend.end()) {
        disconnect(*waiting);
        m_waitingForResend.erase(waiting);
    }
    QNetworkRequest qtRequest = apiRequest->createNetworkRequest(m_baseUrl);
    // Asking for the TLS configuration loads the TLS backend and the system's
    // certificates: a plain HTTP server needs neither.
    if (qtRequest.url().scheme() == QLatin1String("https"))
        qtRequest.setSslConfiguration(QSslConfiguration::defaultConfiguration());
    QByteArray dataToSend = apiRequest->data();
    QByteArray dataToLog = apiRequest->dataToLog();
    addMixinQueryParameters(&qtRequest, apiRequest, &dataToSend, &dataToLog);

    QNetworkReply* reply = m_deps.get<CAbstractNetworkAccessManager>()->send(apiRequest->verb(), qtRequest, dataToSend);
    if (!reply) {
        // Nothing was sent and nothing will be: the request is released here.
        delete apiRequest;
        return 0;
    }

    emit uploadStarted(apiRequest);
    reply->setParent(nullptr);
    m_deps.get<CAbstractNetworkAccessManager>()->setReplyTimeout(reply, static_cast<int>(timeout));
    PN::Server::limitReplyBody(reply, std::min(m_replyBodyLimit, apiRequest->replyBodyLimit()));
    // A reply destroyed while pending takes its request along: nothing else
    // would ever release it.
    connect(reply, &QObject::destroyed, this, [this, reply] { delete m_pendingRequests.take(reply); });
    m_pendingRequests.insert(reply, apiRequest);
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onNetworkReplyFinished(reply); });
    return apiRequest->requestId();
}

void CApiServerCommunicator::clear()
{
    const auto pending = m_pendingRequests;
    m_pendingRequests.clear();
    for (auto it = pending.cbegin(); it != pending.cend(); ++it) {
        QNetworkReply* reply = it.key();
        CAbstractApiRequest* apiRequest = it.value();
        handleReply(apiRequest, reply, false);
        delete apiRequest;
        disconnect(reply, nullptr, this, nullptr);
        delete reply;
    }
}

void CApiServerCommunicator::onNetworkReplyFinished(QNetworkReply* reply)
{
    const auto it = m_pendingRequests.find(reply);
    if (it == m_pendingRequests.end())
        return;
    CAbstractApiRequest* apiRequest = it.value();
    m_pendingRequests.erase(it);
    emit uploadFinished(apiRequest);

    if (!handleReply(apiRequest, reply, true))
        delete apiRequest;
    reply->deleteLater();
}

void CApiServerCommunicator::addMixinQueryParameters(QNetworkRequest* qtRequest, CAbstractApiRequest* apiRequest,
                                                     QByteArray* dataToSend, QByteArray* dataToLog)
{
    apiRequest->setSentAccessToken(accessTokenFor(*apiRequest));
    QStringList parts;
    for (const CAbstractApiRequestQueryMixin* mixin : std::as_const(m_mixins)) {
        const QString part = mixin->query(*apiRequest);
        if (!part.isEmpty())
            parts.append(part);
    }
    if (parts.isEmpty())
        return;
    const QString joined = parts.join(QLatin1Char('&'));

    switch (apiRequest->verb()) {
    case Get:
    case Delete: {
        // Appended to the encoded query as it stands: decoding and parsing it
        // again would turn an encoded "&", "=" or "%" in a value into syntax.
        QUrl url = qtRequest->url();
        QString query = url.query(QUrl::FullyEncoded);
        if (!query.isEmpty())
            query += QLatin1Char('&');
        query += joined;
        url.setQuery(query, QUrl::StrictMode);
        qtRequest->setUrl(url);
        break;
    }
    case Put:
    case Post:
        if (!dataToSend->isEmpty())
            dataToSend->append('&');
        dataToSend->append(joined.toUtf8());
        qtRequest->setRawHeader("Content-Length", QByteArray::number(dataToSend->size()));
        if (!dataToLog->isEmpty())
            dataToLog->append('&');
        dataToLog->append(joined.toUtf8());
        break;
    default:
        break;
    }
}

QString CApiServerCommunicator::accessTokenFor(const CAbstractApiRequest& apiRequest) const
{
    for (const CAbstractApiRequestQueryMixin* mixin : std::as_const(m_mixins))
        for (const auto& [key, value] : mixin->queryItems(apiRequest))
            if (key == QLatin1String("access_token"))
                return value;
    return {};
}

bool CApiServerCommunicator::handleReply(CAbstractApiRequest* apiRequest, QNetworkReply* reply, bool resendAllowed)
{
    std::shared_ptr<SApiRequestResult> result(apiRequest->parseReply(reply));
    result->requestId = apiRequest->requestId();
    result->requestType = apiRequest->type();

    const bool resendScheduled = resendAllowed && m_resendPolicy->processResult(apiRequest, result.get(), this);
    logReply(apiRequest, reply);

    if (result->responseCode == 401) {
        // A refusal of a token that is no longer the current one (the session
        // it belonged to has ended since) says nothing about the current session.
        const QString sentToken = apiRequest->sentAccessToken();
        if (!sentToken.isEmpty() && sentToken != accessTokenFor(*apiRequest))
            logInfo(QStringLiteral("Refusal (HTTP 401) of request %1 sent under an earlier session; ignored")
                        .arg(apiRequest->requestId()));
        else
            emit httpNotAuthorizedReceived(apiRequest->type());
    }

    if (resendScheduled) {
        watchWhileWaiting(apiRequest);
        emit requestQueuedForResending(apiRequest->requestId());
        return true;
    }
    emit requestFinished(apiRequest->requestId(), result);
    if (!result->success)
        emit requestFailed(result->requestType, result->errorDescription, result->responseCode);
    return false;
}

void CApiServerCommunicator::watchWhileWaiting(CAbstractApiRequest* apiRequest)
{
    if (m_waitingForResend.contains(apiRequest))
        return;
    const uint requestId = apiRequest->requestId();
    m_waitingForResend.insert(apiRequest, connect(apiRequest, &QObject::destroyed, this, [this, apiRequest, requestId] {
        m_waitingForResend.remove(apiRequest);
        emit requestDropped(requestId);
    }));
}

void CApiServerCommunicator::logReply(const CAbstractApiRequest* apiRequest, QNetworkReply* reply) const
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status != 422)
        return;
    logMessage(LogLevel::Error, {
        QStringLiteral("Server returned error 422 (unprocessable entry) for the following request"),
        QStringLiteral("ID: %1").arg(apiRequest->requestId()),
        QStringLiteral("Type: %1").arg(apiRequest->typeName()),
        QStringLiteral("URL: %1 %2").arg(verbToString(apiRequest->verb()), urlForLog(reply->url())),
        QStringLiteral("HTTP code: %1").arg(status),
        QStringLiteral("Body size: %1").arg(reply->header(QNetworkRequest::ContentLengthHeader).toLongLong()),
    });
}

#pragma once
#include "core/server/RequestTypes.h"
#include "core/server/SApiRequestResult.h"

#include <QObject>
#include <QString>
#include <memory>

class CAbstractApiRequest;
class CAbstractApiRequestQueryMixin;
class CRequestResendPolicy;

// Sends REST requests to the API server and announces one outcome per request.
// Lives on the main thread; other threads call sendRequest by a queued call.
class CAbstractApiServerCommunicator : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~CAbstractApiServerCommunicator() override = default;

    virtual QString baseUrl() const = 0;
    virtual void setBaseUrl(const QString& baseUrl) = 0;
    // Takes ownership; mixins add their fields in the order added.
    virtual void addApiRequestMixin(CAbstractApiRequestQueryMixin* mixin) = 0;
    // Takes ownership and deletes the previous policy.
    virtual void setRequestResendPolicy(CRequestResendPolicy* policy) = 0;

public slots:
    // Takes ownership of the request; returns its id, or 0 when nothing was sent.
    virtual uint sendRequest(CAbstractApiRequest* apiRequest, uint timeout) = 0;
    uint sendRequest(CAbstractApiRequest* apiRequest) { return sendRequest(apiRequest, 40000); }
    // Abandons every pending request, each with its outcome.
    virtual void clear() = 0;

signals:
    void httpNotAuthorizedReceived(PN::Server::Request::RequestType failedRequestType);
    void requestFinished(uint requestId, std::shared_ptr<const PN::Server::Request::SApiRequestResult> result);
    void requestQueuedForResending(uint requestId);
    // A request queued for resending will not be sent again: a newer request
    // superseded it or the user signed out. No other outcome follows.
    void requestDropped(uint requestId);
    void requestFailed(PN::Server::Request::RequestType requestType, QString errorDescription, int responseCode);
    void uploadStarted(const CAbstractApiRequest* request);
    void uploadFinished(const CAbstractApiRequest* request);
};

#pragma once
#include "core/server/RequestTypes.h"

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QtGlobal>
#include <memory>

namespace PN::Server::Request {

// What every reply is turned into; request classes derive their own result
// types that add the parsed payload.
struct SApiRequestResult
{
    explicit SApiRequestResult(RequestType type = Unknown) : requestType(type) {}
    virtual ~SApiRequestResult() = default;

    quint32 requestId = 0;
    bool success = false;
    RequestType requestType = Unknown;
    int responseCode = 0;        // 0 when no HTTP reply arrived
    QString errorDescription;
    QByteArray replyData;        // the body as received
};

using ApiRequestResultPtr = std::shared_ptr<const SApiRequestResult>;

} // namespace PN::Server::Request

Q_DECLARE_METATYPE(std::shared_ptr<const PN::Server::Request::SApiRequestResult>)

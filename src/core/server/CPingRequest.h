#pragma once
#include "core/server/CAbstractApiRequest.h"

namespace PN::Server::Request {

struct SPingResult : SApiRequestResult
{
    SPingResult() : SApiRequestResult(Ping) {}
};

} // namespace PN::Server::Request

// GET "/ping": is the server there.
class CPingRequest : public CAbstractApiRequest
{
    Q_OBJECT

public:
    CPingRequest() = default;

    RequestType type() const override;
    QString path() const override;
    Verb verb() const override;
    // The ping's body is never read: a few KiB of it are plenty.
    qint64 replyBodyLimit() const override;

protected:
    Result* createResult() const override;
};

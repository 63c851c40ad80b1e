#pragma once
#include "core/server/SApiRequestResult.h"

class CAbstractApiRequest;
class CAbstractApiServerCommunicator;

// Decides whether a finished request is sent again. This base never resends.
class CRequestResendPolicy
{
public:
    // True when a resend of this very request object has been arranged; the
    // communicator then keeps the request alive for the policy.
    virtual bool processResult(CAbstractApiRequest* request, const PN::Server::Request::SApiRequestResult* result,
                               CAbstractApiServerCommunicator* communicator);
    virtual ~CRequestResendPolicy() = default;
};

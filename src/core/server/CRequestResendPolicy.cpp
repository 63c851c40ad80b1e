#include "core/server/CRequestResendPolicy.h"

bool CRequestResendPolicy::processResult(CAbstractApiRequest*, const PN::Server::Request::SApiRequestResult*,
                                         CAbstractApiServerCommunicator*)
{
    return false;
}

#pragma once
#include "core/server/CAbstractApiRequestQueryMixin.h"

// Adds the client identification ("user_agent[...]") to every request.
class CUserAgentApiRequestMixin : public CAbstractApiRequestQueryMixin
{
public:
    QueryItems queryItems(const CAbstractApiRequest& request) const override;
};

#pragma once
#include "core/server/CAbstractAccessTokenSource.h"
#include "core/server/CAbstractApiRequestQueryMixin.h"

#include <memory>

// Adds "access_token" to the requests that need a signed-in user. Holds the
// token source weakly: once it is gone, no token is added.
class CAccessTokenApiRequestMixin : public CAbstractApiRequestQueryMixin
{
public:
    explicit CAccessTokenApiRequestMixin(std::weak_ptr<const CAbstractAccessTokenSource> user);

    QueryItems queryItems(const CAbstractApiRequest& request) const override;

    // Whether requests of this type carry the token.
    static bool isTokenRequestType(int requestType);

private:
    std::weak_ptr<const CAbstractAccessTokenSource> m_user;
};

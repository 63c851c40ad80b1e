#include "core/server/CAccessTokenApiRequestMixin.h"

#include "core/server/CAbstractApiRequest.h"

namespace {

// Bits by request type 0..12: every type but Login (3), GetDownloads (5) and Ping (9).
constexpr unsigned kTokenRequestTypes = 0x1DD7;

} // namespace

CAccessTokenApiRequestMixin::CAccessTokenApiRequestMixin(std::weak_ptr<const CAbstractAccessTokenSource> user)
    : m_user(std::move(user))
{
}

bool CAccessTokenApiRequestMixin::isTokenRequestType(int requestType)
{
    return requestType >= 0 && requestType <= 12 && (kTokenRequestTypes & (1u << requestType)) != 0;
}

CAbstractApiRequestQueryMixin::QueryItems CAccessTokenApiRequestMixin::queryItems(const CAbstractApiRequest& request) const
{
    if (!isTokenRequestType(request.type()))
        return {};
    const auto user = m_user.lock();
    if (!user)
        return {};
    return {{QStringLiteral("access_token"), user->accessToken()}};
}

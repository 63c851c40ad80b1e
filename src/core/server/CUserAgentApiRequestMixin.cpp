#include "core/server/CUserAgentApiRequestMixin.h"

#include "core/common/Version.h"

CAbstractApiRequestQueryMixin::QueryItems CUserAgentApiRequestMixin::queryItems(const CAbstractApiRequest&) const
{
    return {
        {QStringLiteral("user_agent[client]"), QStringLiteral("Desktop")},
        {QStringLiteral("user_agent[os_type]"), QStringLiteral("linux")},
        {QStringLiteral("user_agent[version]"),
         QStringLiteral("%1+%2+production").arg(Util::shortVersion()).arg(Util::buildNumber())},
    };
}

#include "core/server/CAbstractApiRequestQueryMixin.h"

QString CAbstractApiRequestQueryMixin::query(const CAbstractApiRequest& request) const
{
    return QString::fromUtf8(PN::Server::Request::encodeFormFields(queryItems(request)));
}

#pragma once
#include "core/server/FormEncoding.h"

#include <QString>

class CAbstractApiRequest;

// Form fields shared by many requests; the communicator appends each mixin's
// query text to every request it sends.
class CAbstractApiRequestQueryMixin
{
public:
    using QueryItems = PN::Server::Request::QueryItems;

    virtual ~CAbstractApiRequestQueryMixin() = default;

    // The fields for this request, encoded like the request's own form fields;
    // empty when the mixin adds nothing.
    virtual QString query(const CAbstractApiRequest& request) const;
    virtual QueryItems queryItems(const CAbstractApiRequest& request) const = 0;
};

#pragma once
#include <QString>

// Whatever holds the session's access token (the user session implements it).
// The access-token mixin holds it weakly and asks once per token-bearing request.
class CAbstractAccessTokenSource
{
public:
    virtual ~CAbstractAccessTokenSource() = default;
    // A copy of the current token; empty while no session holds one.
    virtual QString accessToken() const = 0;
};

#pragma once
#include "core/server/CAbstractApiRequest.h"

#include <di++/di++>

class CAbstractSettingList;

namespace PN::Server::Request {

struct SSettingsResult : SApiRequestResult
{
    SSettingsResult() : SApiRequestResult(Settings) {}
};

} // namespace PN::Server::Request

// PUT "/users/me/storages/pendulo_desktop": every setting that is not
// local-only, as key and printable value, read afresh each time the body is built.
class CSettingsRequest : public CAbstractApiRequest
{
    Q_OBJECT

public:
    using Deps = di::Deps<CAbstractSettingList>;

    explicit CSettingsRequest(const Deps& deps);

    // Extra pairs go ahead of the settings.
    void addQueryItem(const QString& key, const QString& value);

    RequestType type() const override;
    QString path() const override;
    Verb verb() const override;

protected:
    Result* createResult() const override;
    QueryItems queryItems() const override;

private:
    Deps m_deps;
    QueryItems m_extraItems;
};

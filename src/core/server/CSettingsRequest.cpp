#include "core/server/CSettingsRequest.h"

#include "core/settings/CAbstractSettingList.h"
#include "core/settings/CSetting.h"

using namespace PN::Server::Request;

CSettingsRequest::CSettingsRequest(const Deps& deps)
    : m_deps(deps)
{
    m_deps.checkAll();
}

void CSettingsRequest::addQueryItem(const QString& key, const QString& value)
{
    m_extraItems.append({key, value});
}

RequestType CSettingsRequest::type() const { return Settings; }
QString CSettingsRequest::path() const { return QStringLiteral("/users/me/storages/pendulo_desktop"); }
Verb CSettingsRequest::verb() const { return Put; }
SApiRequestResult* CSettingsRequest::createResult() const { return new SSettingsResult; }

CAbstractApiRequest::QueryItems CSettingsRequest::queryItems() const
{
    using namespace PN::Core::Settings;
    QueryItems items = m_extraItems;
    const auto settings = m_deps.get<CAbstractSettingList>();
    for (int id = FirstId; id <= LastId; ++id) {
        const CSetting* setting = settings->setting(static_cast<Id>(id));
        if (setting && !setting->isLocalOnly())
            items.append({setting->key(), setting->valueToString()});
    }
    return items;
}

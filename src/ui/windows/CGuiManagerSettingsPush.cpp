// The push of the user's desktop settings to the server's per-user storage.
#include "ui/windows/CGuiManager.h"

#include "core/server/CAbstractApiServerCommunicator.h"
#include "core/server/CSettingsRequest.h"
#include "core/server/availability/CAbstractApiServerAvailabilityChecker.h"
#include "core/settings/CAbstractSettingList.h"
#include "core/settings/CSetting.h"
#include "core/user/CUser.h"

using namespace PN::Core::Settings;

QList<int> CGuiManager::pushedSettingIds() const
{
    const auto settings = m_deps.get<CAbstractSettingList>();
    QList<int> ids;
    for (int id = 0; id <= 50; ++id) {
        // The proxy credentials never leave the machine.
        if (id == ProxyUsername || id == ProxyPassword || settings->setting(Id(id))->isLocalOnly())
            continue;
        ids.append(id);
    }
    return ids;
}

bool CGuiManager::settingsChangedSinceLastUpdate()
{
    const auto settings = m_deps.get<CAbstractSettingList>();
    // While a push is under way, compare with what it carries.
    const QHash<int, QVariant>& last = m_settingsRequestId ? m_pendingSentSettings : m_lastSentSettings;
    for (int id : pushedSettingIds()) {
        const auto entry = last.constFind(id);
        if (entry == last.constEnd() || *entry != settings->setting(Id(id))->value())
            return true;
    }
    return false;
}

void CGuiManager::saveLastSentSettings()
{
    const auto settings = m_deps.get<CAbstractSettingList>();
    for (int id : pushedSettingIds())
        m_lastSentSettings.insert(id, settings->setting(Id(id))->value());
}

void CGuiManager::sendSettingsToServer()
{
    const QString disabled = QString::fromLocal8Bit(qgetenv("PN_DISABLE_SENDING_SETTINGS")).toLower();
    if (disabled == QLatin1String("yes") || disabled == QLatin1String("1"))
        return;
    if (!m_deps.get<CUser>()->isAuthenticated())
        return;
    if (!m_deps.get<CAbstractApiServerAvailabilityChecker>()->isAvailable())
        return;
    if (!settingsChangedSinceLastUpdate())
        return;
    const auto settings = m_deps.get<CAbstractSettingList>();
    auto* request = new CSettingsRequest(CSettingsRequest::Deps(settings));
    // The values count as sent only once the server stored them.
    m_pendingSentSettings.clear();
    for (int id : pushedSettingIds())
        m_pendingSentSettings.insert(id, settings->setting(Id(id))->value());
    m_settingsRequestId = m_deps.get<CAbstractApiServerCommunicator>()->sendRequest(request, 40000);
}

void CGuiManager::onSettingsPushFinished(uint requestId, bool success)
{
    if (!m_settingsRequestId || requestId != m_settingsRequestId)
        return;
    m_settingsRequestId = 0;
    if (success)
        m_lastSentSettings = m_pendingSentSettings;
    m_pendingSentSettings.clear();
}

void CGuiManager::onSignedOff()
{
    // The next user's storage is written with the first change.
    m_lastSentSettings.clear();
    m_pendingSentSettings.clear();
    m_settingsRequestId = 0;
}

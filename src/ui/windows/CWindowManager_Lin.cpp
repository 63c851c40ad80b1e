#include "ui/windows/CWindowManager_Lin.h"

#include "core/logging/Log.h"
#include "ui/windows/preferences_window/CPreferencesWindow_Lin.h"

CWindowManager_Lin::CWindowManager_Lin(const Deps& deps)
    : CBasicWindowManager(deps)
    , m_preferencesDeps(deps)
{
}

CAbstractWindow* CWindowManager_Lin::createWindow(WindowType windowType)
{
    if (windowType == WindowType::Preferences) {
        auto* preferences = new CPreferencesWindow_Lin(CPreferencesWindow_Lin::Deps(m_preferencesDeps));
        registerWindow(preferences);
        return preferences;
    }
    return CBasicWindowManager::createWindow(windowType);
}

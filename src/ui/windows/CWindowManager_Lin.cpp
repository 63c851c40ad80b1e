#include "ui/windows/CWindowManager_Lin.h"

#include "core/logging/Log.h"
#include "ui/windows/about_dialog/CAboutDialog.h"

CWindowManager_Lin::CWindowManager_Lin(const Deps& deps)
    : CBasicWindowManager(deps)
    , m_preferencesDeps(deps)
{
}

CAbstractWindow* CWindowManager_Lin::createWindow(int windowType)
{
    if (windowType == 8) {
        logWarning(QStringLiteral("The preferences window is not available in this build"));
        return nullptr;
    }
    if (windowType == 7) {
        auto* about = new CAboutDialog;
        registerWindow(about);
        return about;
    }
    return CBasicWindowManager::createWindow(windowType);
}

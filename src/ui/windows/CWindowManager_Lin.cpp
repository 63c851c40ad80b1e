#include "ui/windows/CWindowManager_Lin.h"

#include "core/logging/Log.h"

CWindowManager_Lin::CWindowManager_Lin(const Deps& deps)
    : CBasicWindowManager(deps)
    , m_preferencesDeps(deps)
{
}

CAbstractWindow* CWindowManager_Lin::createWindow(int windowType)
{
    if (windowType == 8) {
        // The preferences window's case builds it from m_preferencesDeps.
        logWarning(QStringLiteral("The preferences window is not available in this build"));
        return nullptr;
    }
    return CBasicWindowManager::createWindow(windowType);
}

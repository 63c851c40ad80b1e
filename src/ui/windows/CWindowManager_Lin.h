#pragma once
// Adds the Linux preferences window, built from a second copy of the bundle.
#include "ui/windows/CBasicWindowManager.h"

class CWindowManager_Lin : public CBasicWindowManager
{
    Q_OBJECT

public:
    explicit CWindowManager_Lin(const Deps& deps);

protected:
    CAbstractWindow* createWindow(WindowType windowType) override;

    Deps m_preferencesDeps;
};

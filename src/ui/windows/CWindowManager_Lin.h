#pragma once
// Adds the Linux preferences window.
#include "ui/windows/CBasicWindowManager.h"

class CWindowManager_Lin : public CBasicWindowManager
{
    Q_OBJECT

public:
    explicit CWindowManager_Lin(const Deps& deps);

protected:
    CAbstractWindow* createWindow(int windowType) override;

private:
    Deps m_preferencesDeps;
};

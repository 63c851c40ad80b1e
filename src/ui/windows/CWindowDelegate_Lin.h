#pragma once
// Keeps a window's physical size when it is moved between screens of
// different device pixel ratios: it is resized by the ratio of the two.
#include "ui/windows/CAbstractWindowManager.h"
#include "ui/windows/CBasicWindowDelegate.h"

#include <QMap>

class QScreen;

class CWindowDelegate_Lin : public CBasicWindowDelegate
{
    Q_OBJECT

public:
    explicit CWindowDelegate_Lin(QObject* parent = nullptr);

    void windowMoveEvent(CAbstractWindow& window, QMoveEvent* event) override;

    // How long a rescaled window is not rescaled again (100 ms); tests lengthen it.
    void setRescaleGuardInterval(int milliseconds) { m_rescaleGuardMs = milliseconds; }

public slots:
    void checkScreensDPR();
    void resetWindowsAssignMap();

private:
    QScreen* screenOf(const CAbstractWindow& window) const;

    QMap<WindowType, QScreen*> m_windowScreens;
    // False for 100 ms after a window was resized for a new screen; absent counts as true.
    QMap<WindowType, bool> m_adjustmentDone;
    bool m_mixedDevicePixelRatios = false;
    int m_rescaleGuardMs = 100;
};

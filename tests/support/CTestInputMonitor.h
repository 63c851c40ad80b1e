#pragma once
// An input monitor whose validity a test decides, standing in for monitoring
// that failed to start (the X11 one is valid wherever a display runs).
#include "tracking/input/CAbstractInputActivityMonitor.h"

namespace PN::Test {

class CTestInputMonitor : public CAbstractInputActivityMonitor
{
    Q_OBJECT

public:
    using CAbstractInputActivityMonitor::CAbstractInputActivityMonitor;

    void makeValid(bool valid) { setValid(valid); }
    void setSystemIdleTimeSupported(bool supported) { m_idleSupported = supported; }

    bool isSystemIdleTimeSupported() const override { return m_idleSupported; }
    QDateTime lastActivityTime() const override { return {}; }
    qint64 systemIdleTime() const override { return 0; }
    bool startCapturing(bool) override { return true; }
    bool stopCapturing() override { return true; }

private:
    bool m_idleSupported = true;
};

} // namespace PN::Test

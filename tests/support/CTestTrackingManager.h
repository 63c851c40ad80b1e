#pragma once
// A tracking manager that only keeps whether and what is tracked: start and
// stop flip the state and announce it as the real one does. For window tests
// until the real tracking manager can be built here.
#include "tracking/manager/CAbstractTrackingManager.h"

namespace PN::Test {

class CTestTrackingManager : public CAbstractTrackingManager
{
    Q_OBJECT

public:
    bool isTracking() const override { return m_tracking; }
    bool isSuspended() const override { return false; }
    PN::Common::SElapsedTimeInfo elapsedTimeInfo() const override { return {}; }
    PN::Api::ProjectId projectId() const override { return m_projectId; }
    PN::Api::ActivityId activityId() const override { return m_tracking ? 1 : 0; }
    QString lastActivityDescription() const override { return {}; }
    QString activityDescription() const override { return {}; }

    void submitNewActivity(QString) override {}
    void createSnapshot() override {}
    void updateActivityDescription(const QString&) override {}
    void requestStart(PN::Api::ProjectId id, QString, bool = false) override
    {
        if (m_tracking) return;
        m_tracking = true;
        m_projectId = id;
        emit trackingStarted(id);
        emit trackingChanged(true, false);
    }
    void requestStop() override
    {
        if (!m_tracking) return;
        m_tracking = false;
        emit trackingStopped();
        emit trackingChanged(false, false);
    }
    void startTrackingWithLastActivity(PN::Api::ProjectId id) override { requestStart(id, QString()); }
    void suspend() override {}
    void resume() override {}
    void onProjectsRemoved(PN::Api::RemovedProjectList) override {}

private:
    bool m_tracking = false;
    PN::Api::ProjectId m_projectId = 0;
};

} // namespace PN::Test

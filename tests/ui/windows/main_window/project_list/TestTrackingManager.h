#pragma once
// A tracking manager that starts and stops at once, for the windows' tests
// until the real one can run in the services fixture: it records what the
// window asked for and announces it like the real one.
#include "tracking/manager/CAbstractTrackingManager.h"

#include <QList>

namespace PN::Test {

class TestTrackingManager : public CAbstractTrackingManager
{
    Q_OBJECT

public:
    bool isTracking() const override { return m_tracking; }
    bool isSuspended() const override { return false; }
    PN::Common::SElapsedTimeInfo elapsedTimeInfo() const override { return m_elapsed; }
    PN::Api::ProjectId projectId() const override { return m_projectId; }
    PN::Api::ActivityId activityId() const override { return m_tracking ? m_activityId : 0; }
    QString lastActivityDescription() const override { return QString(); }
    QString activityDescription() const override { return QString(); }
    void submitNewActivity(QString) override {}
    void createSnapshot() override {}
    void updateActivityDescription(const QString&) override {}
    void requestStart(PN::Api::ProjectId id, QString, bool) override { start(id); }
    void requestStop() override
    {
        ++stopRequests;
        if (!m_tracking)
            return;
        m_tracking = false;
        emit trackingStopped();
        emit trackingChanged(false);
    }
    void startTrackingWithLastActivity(PN::Api::ProjectId id) override
    {
        startRequests.append(id);
        start(id);
    }
    void suspend() override {}
    void resume() override {}
    void onProjectsRemoved(PN::Api::RemovedProjectList) override {}

    // The running activity and its seconds, as the tracking timer would report them.
    void tick(PN::Api::ActivityId activityId, int seconds)
    {
        m_activityId = activityId;
        m_elapsed.secondsElapsed = seconds;
        emit secondsElapsedSinceSessionStartChanged(seconds);
    }

    QList<PN::Api::ProjectId> startRequests;
    int stopRequests = 0;

private:
    void start(PN::Api::ProjectId id)
    {
        if (m_tracking)
            return;
        m_tracking = true;
        m_projectId = id;
        emit trackingStarted(id);
        emit trackingChanged(true);
    }

    bool m_tracking = false;
    PN::Api::ProjectId m_projectId = 0;
    PN::Api::ActivityId m_activityId = 0;
    PN::Common::SElapsedTimeInfo m_elapsed;
};

} // namespace PN::Test

/*
 * Keeps a tracking flag and a project id in memory, which change only in requestStart() and
 * requestStop(). Both return early when the call would not change the flag, so signals mark real
 * transitions. The other overrides return fixed values or do nothing.
 */
#pragma once
// Stand-ins for the tracking manager and the requirements manager until the
// real ones are in the tree: just the state the tray icon reads.
#include "tracking/manager/CAbstractTrackingManager.h"
#include "tracking/requirements/CAbstractTrackingRequirementsManager.h"

class StandInTrackingManager : public CAbstractTrackingManager
{
public:
    bool isTracking() const override { return m_tracking; }
    bool isSuspended() const override { return false; }
    PN::Common::SElapsedTimeInfo elapsedTimeInfo() const override { return {}; }
    PN::Api::ProjectId projectId() const override { return m_projectId; }
    PN::Api::ActivityId activityId() const override { return 0; }
    QString lastActivityDescription() const override { return {}; }
    QString activityDescription() const override { return {}; }
    void submitNewActivity(QString) override {}
    void createSnapshot() override {}
    void updateActivityDescription(const QString&) override {}
    void requestStart(PN::Api::ProjectId id, QString, bool) override
    {
        if (m_tracking)
            return;
        // Both members are set before the signals, so a directly connected slot that calls
        // isTracking() or projectId() sees the new state.
        m_tracking = true;
        m_projectId = id;
        emit trackingStarted(id);
        emit trackingChanged(true);
    }
    void requestStop() override
    {
        if (!m_tracking)
            return;
        // The project id stays: after a start with 5 and a stop, projectId() still returns 5 while
        // isTracking() is false.
        m_tracking = false;
        emit trackingStopped();
        emit trackingChanged(false);
    }
    // Goes through the same guard: while project 5 is tracked, a call with 7 changes nothing and
    // emits nothing.
    void startTrackingWithLastActivity(PN::Api::ProjectId id) override { requestStart(id, {}, false); }
    void suspend() override {}
    void resume() override {}
    void onProjectsRemoved(PN::Api::RemovedProjectList) override {}

private:
    bool m_tracking = false;
    PN::Api::ProjectId m_projectId = 0;
};

class StandInRequirementsManager : public CAbstractTrackingRequirementsManager
{
public:
    PN::Api::STrackingRequirements trackingRequirements() const override { return {}; }
    bool isManualTimeEntryAllowed() const override { return true; }
    void onSettingChangedByUser(PN::Core::Settings::Id, QVariant) override {}
};

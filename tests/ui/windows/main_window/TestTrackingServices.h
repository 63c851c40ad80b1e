#pragma once
// Tracking as the main window sees it, for its tests: starts, stops, ticks and
// descriptions on request, and the manual-entry rule computed from the real
// project list.
#include "core/projects/CAbstractProjectList.h"
#include "tracking/manager/CAbstractTrackingManager.h"
#include "tracking/requirements/CAbstractTrackingRequirementsManager.h"

#include <memory>

namespace PN::Test {

class CTestTrackingManager : public CAbstractTrackingManager
{
public:
    bool isTracking() const override { return m_tracking; }
    bool isSuspended() const override { return false; }
    PN::Common::SElapsedTimeInfo elapsedTimeInfo() const override { return {}; }
    PN::Api::ProjectId projectId() const override { return m_projectId; }
    PN::Api::ActivityId activityId() const override { return m_tracking ? 1 : 0; }
    QString lastActivityDescription() const override { return m_description; }
    QString activityDescription() const override { return m_description; }
    void submitNewActivity(QString description) override { updateActivityDescription(description); }
    void createSnapshot() override {}
    void updateActivityDescription(const QString& description) override
    {
        m_description = description;
        emit activityDescriptionUpdated(description);
    }
    void requestStart(PN::Api::ProjectId id, QString description, bool = false) override
    {
        if (m_tracking)
            return;
        m_tracking = true;
        m_projectId = id;
        m_description = description;
        emit trackingStarted(id);
        emit trackingChanged(true, false);
    }
    void requestStop() override
    {
        if (!m_tracking)
            return;
        m_tracking = false;
        emit trackingStopped();
        emit trackingChanged(false, false);
    }
    void startTrackingWithLastActivity(PN::Api::ProjectId id) override { requestStart(id, m_description); }
    void suspend() override {}
    void resume() override {}
    void onProjectsRemoved(PN::Api::RemovedProjectList) override {}

    void tick(int seconds) { emit secondsElapsedSinceSessionStartChanged(seconds); }

private:
    bool m_tracking = false;
    PN::Api::ProjectId m_projectId = 0;
    QString m_description;
};

class CTestTrackingRequirementsManager : public CAbstractTrackingRequirementsManager
{
public:
    explicit CTestTrackingRequirementsManager(std::shared_ptr<CAbstractProjectList> projects)
        : m_projects(std::move(projects))
    {
    }

    PN::Api::STrackingRequirements trackingRequirements() const override { return {}; }
    bool isManualTimeEntryAllowed() const override
    {
        for (const PN::Api::SProject& project : m_projects->items())
            if (project.id != -1 && (!project.enforced || project.manualTimeEntry))
                return true;
        return false;
    }
    void onSettingChangedByUser(PN::Core::Settings::Id, QVariant) override {}

    void announce(PN::Api::ProjectId id) { emit trackingRequirementsChanged(id, {}); }

private:
    std::shared_ptr<CAbstractProjectList> m_projects;
};

} // namespace PN::Test

#pragma once
// Stand-ins where a GUI test must set the state exactly: the tracking manager
// (tracking, suspended, the last description, each start and stop at once) and
// the tray icon, whose real one needs a notification host. Each records what
// it is asked and emits the real signals in the real order.
#include "tracking/manager/CAbstractTrackingManager.h"
#include "ui/tray/CAbstractSystemTrayIcon.h"

#include <QStringList>

namespace PN::Test {

class StandInTrackingManager : public CAbstractTrackingManager
{
public:
    bool isTracking() const override { return tracking; }
    bool isSuspended() const override { return suspended; }
    PN::Common::SElapsedTimeInfo elapsedTimeInfo() const override { return {}; }
    PN::Api::ProjectId projectId() const override { return project; }
    PN::Api::ActivityId activityId() const override { return tracking ? 1 : 0; }
    QString lastActivityDescription() const override { return lastDescription; }
    QString activityDescription() const override { return description; }

    void submitNewActivity(QString text) override { calls << QStringLiteral("submitNewActivity ") + text; }
    void createSnapshot() override { calls << QStringLiteral("createSnapshot"); }
    void updateActivityDescription(const QString& text) override
    {
        calls << QStringLiteral("updateActivityDescription ") + text;
    }
    void requestStart(PN::Api::ProjectId id, QString text, bool) override
    {
        calls << QStringLiteral("requestStart %1 %2").arg(id).arg(text);
        if (tracking)
            return;
        project = id;
        description = text;
        tracking = true;
        emit trackingStarted(id);
        emit trackingChanged(true, false);
    }
    void requestStop() override
    {
        calls << QStringLiteral("requestStop");
        if (!tracking)
            return;
        tracking = false;
        emit trackingStopped();
        emit trackingChanged(false, false);
    }
    void startTrackingWithLastActivity(PN::Api::ProjectId id) override { requestStart(id, lastDescription, false); }
    void suspend() override
    {
        calls << QStringLiteral("suspend");
        tracking = false;
        suspended = true;
        emit trackingChanged(false, true);
    }
    void resume() override
    {
        calls << QStringLiteral("resume");
        tracking = true;
        suspended = false;
        emit trackingChanged(true, true);
    }
    void onProjectsRemoved(PN::Api::RemovedProjectList) override {}

    bool tracking = false;
    bool suspended = false;
    PN::Api::ProjectId project = 0;
    QString description;
    QString lastDescription;
    QStringList calls;
};

class StandInTrayIcon : public CAbstractSystemTrayIcon
{
public:
    QRect geometry() const override { return {}; }
    PN::Api::ProjectId selectedProjectId() const override { return selected; }
    void hide() override { ++hidden; }

    PN::Api::ProjectId selected = 0;
    int hidden = 0;
};

} // namespace PN::Test

#pragma once
// What the tray window's screenshots stand in for: a tray icon (the
// window keeps it for the window manager, which alone listens to its clicks)
// and a tracking manager whose state and clock the picture sets.
#include "tracking/manager/CAbstractTrackingManager.h"
#include "ui/tray/CAbstractSystemTrayIcon.h"

#include <QStringList>

namespace PN::Test {

class TestTrayIcon : public CAbstractSystemTrayIcon
{
public:
    QRect geometry() const override { return {}; }
    PN::Api::ProjectId selectedProjectId() const override { return 0; }
    void hide() override {}
};

class TestTrackingManager : public CAbstractTrackingManager
{
public:
    bool isTracking() const override { return m_tracking; }
    bool isSuspended() const override { return false; }
    PN::Common::SElapsedTimeInfo elapsedTimeInfo() const override { return {elapsed, 0, 0}; }
    PN::Api::ProjectId projectId() const override { return m_projectId; }
    PN::Api::ActivityId activityId() const override { return m_tracking ? 1 : 0; }
    QString lastActivityDescription() const override { return lastDescription; }
    QString activityDescription() const override { return description; }

    void submitNewActivity(QString) override {}
    void createSnapshot() override {}
    void updateActivityDescription(const QString& text) override
    {
        description = text;
        emit activityDescriptionUpdated(text);
    }
    void requestStart(PN::Api::ProjectId id, QString, bool) override { start(id); }
    void requestStop() override
    {
        calls.append(QStringLiteral("requestStop"));
        stop();
    }
    void startTrackingWithLastActivity(PN::Api::ProjectId id) override
    {
        calls.append(QStringLiteral("startTrackingWithLastActivity %1").arg(id));
        start(id);
    }
    void suspend() override {}
    void resume() override {}
    void onProjectsRemoved(PN::Api::RemovedProjectList) override {}

    // secondsElapsed: as when the window first hears of a run already under way.
    void start(PN::Api::ProjectId id, int secondsElapsed = 0)
    {
        if (m_tracking)
            return;
        m_tracking = true;
        m_projectId = id;
        elapsed = secondsElapsed;
        emit trackingStarted(id);
        emit trackingChanged(true);
    }
    void stop()
    {
        if (!m_tracking)
            return;
        m_tracking = false;
        emit trackingStopped();
        emit trackingChanged(false);
    }
    void tick(int seconds)
    {
        elapsed = seconds;
        emit secondsElapsedSinceSessionStartChanged(seconds);
    }

    int elapsed = 0;
    QString description;
    QString lastDescription;
    QStringList calls;

private:
    bool m_tracking = false;
    PN::Api::ProjectId m_projectId = 0;
};

} // namespace PN::Test

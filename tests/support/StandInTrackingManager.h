/*
 * Keeps the tracking state in memory: a start or stop flips one flag and emits its own signal
 * before trackingChanged, while no time is measured and suspending does nothing. Texts submitted
 * or updated are logged in public lists for a test to read, and become both the current and the
 * last description. The last one is what startTrackingWithLastActivity passes on to the ordinary
 * start.
 */
#pragma once
// A tracking manager for window tests until the real one is in the tree: it
// tracks one project at a time, emits the signals the windows follow and keeps
// what the windows asked of it. Descriptions go to the real description storage.
#include "core/projects/CAbstractDescriptionStorage.h"
#include "tracking/manager/CAbstractTrackingManager.h"

#include <QStringList>
#include <memory>

namespace PN::Test {

class StandInTrackingManager : public CAbstractTrackingManager
{
public:
    explicit StandInTrackingManager(std::shared_ptr<CAbstractDescriptionStorage> storage = {})
        : m_storage(std::move(storage))
    {
    }

    bool isTracking() const override { return m_tracking; }
    bool isSuspended() const override { return false; }
    PN::Common::SElapsedTimeInfo elapsedTimeInfo() const override { return {}; }
    PN::Api::ProjectId projectId() const override { return m_projectId; }
    PN::Api::ActivityId activityId() const override { return m_tracking ? 1 : 0; }
    QString lastActivityDescription() const override { return lastDescription; }
    QString activityDescription() const override { return description; }

    void submitNewActivity(QString text) override
    {
        newActivities.append(text);
        remember(text);
    }
    void createSnapshot() override {}
    void updateActivityDescription(const QString& text) override
    {
        updates.append(text);
        remember(text);
    }
    void requestStart(PN::Api::ProjectId id, QString text, bool = false) override
    {
        if (m_tracking)
            return;
        // The state is set before the signals go out, so a directly connected slot that asks for
        // the project or description gets the new one.
        m_tracking = true;
        m_projectId = id;
        description = text;
        emit trackingStarted(id);
        emit trackingChanged(true, false);
    }
    void requestStop() override
    {
        if (!m_tracking)
            return;
        // m_projectId is left as it was, so a text submitted after the stop is still stored under
        // the last project.
        m_tracking = false;
        emit trackingStopped();
        emit trackingChanged(false, false);
    }
    void startTrackingWithLastActivity(PN::Api::ProjectId id) override { requestStart(id, lastDescription); }
    void suspend() override {}
    void resume() override {}
    void onProjectsRemoved(PN::Api::RemovedProjectList) override {}

    QString description;
    QString lastDescription;
    QStringList updates;
    QStringList newActivities;

private:
    void remember(const QString& text)
    {
        description = text;
        lastDescription = text;
        // An empty text clears both descriptions but is not stored; without a storage, texts are
        // kept only here.
        if (m_storage && !text.isEmpty())
            m_storage->addDescription(m_projectId, text);
    }

    std::shared_ptr<CAbstractDescriptionStorage> m_storage;
    bool m_tracking = false;
    PN::Api::ProjectId m_projectId = 0;
};

} // namespace PN::Test

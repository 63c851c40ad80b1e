#pragma once
// The signed-in user's activities in memory, written through to the storage
// and announced by signal. Lives on the main thread.
#include "core/api/RemovedProject.h"
#include "core/api/SActivity.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>
#include <vector>

class CAbstractActivityManager : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~CAbstractActivityManager() override = default;

    // Ordinary corrections of a drifting clock stay below this; a jump beyond
    // it is a clock set by hand, a time server's large correction or an
    // unnoticed sleep.
    static constexpr qint64 ClockJumpToleranceMs = 60 * 1000;

    // The stored activities: all of them, and those with a project the server
    // has confirmed.
    struct SStoredIds
    {
        std::vector<PN::Api::ActivityId> all;
        std::vector<PN::Api::ActivityId> synced;
    };

    // The user whose activities are in memory and whose table they are written
    // to: the signed-in one, or after a session the server ended, the one
    // whose activity still runs here.
    virtual QString rowsOwner() const = 0;
    // Reads the signed-in user's table, waiting for the database thread (for
    // tests and tools).
    virtual std::vector<PN::Api::ActivityId> activityIds() = 0;
    // Reads the signed-in user's table on the database thread, behind the writes and loads posted before;
    // deliver runs once on context's thread, with the activities created since
    // the read among all.
    virtual void readStoredIds(QObject* context, std::function<void(SStoredIds)> deliver) = 0;
    virtual QString activityDescription(PN::Api::ActivityId id) const = 0;
    virtual PN::Api::ApiActivityId apiActivityId(PN::Api::ActivityId id) const = 0;
    virtual PN::Api::ActivityId createActivity(PN::Api::ProjectId projectId, const QString& description,
                                               bool isRandomized) = 0;
    virtual void removeActivities(const std::vector<PN::Api::ActivityId>& ids) = 0;
    virtual void updateEndTime(PN::Api::ActivityId id) = 0;
    virtual void setKeyboardHits(PN::Api::ActivityId id, qint64 hits) = 0;
    virtual void setMouseClicks(PN::Api::ActivityId id, qint64 clicks) = 0;
    virtual void setDescription(PN::Api::ActivityId id, const QString& description, bool touchEndTime) = 0;
    virtual void finishActivity(PN::Api::ActivityId id) = 0;
    // Milliseconds by which the wall clock has moved away from the running
    // activity's start plus the time tracked since; 0 when id is not running.
    virtual qint64 wallClockDrift(PN::Api::ActivityId id) const = 0;
    virtual void reemitApiIds() = 0;
    // Has the dispatcher sync now, or as soon as the server is available.
    virtual void requestSync() = 0;
    virtual bool hasOfflineActivities() const = 0;
    virtual int offlineActivityCount() const = 0;
    // Seconds of tracked time the server has not confirmed.
    virtual qint64 offlineUnsyncedDuration() const = 0;
    virtual qint64 unsyncedDuration() const = 0;
    // Seconds of unconfirmed time of a project while activityId runs with
    // `seconds` tracked; never negative.
    virtual size_t unsyncedProjectDuration(PN::Api::ProjectId projectId, PN::Api::ActivityId activityId,
                                           int seconds) const = 0;
    virtual void mergeOfflineData(PN::Api::ProjectId projectId, const QString& projectName) = 0;

public slots:
    virtual void eraseProjectDeps(PN::Api::RemovedProjectList removedProjects) = 0;

signals:
    void activityCreated(PN::Api::ActivityId activityId, PN::Api::SActivity activity);
    void activityUpdated(PN::Api::ActivityId activityId, PN::Api::SActivity activity);
    void activityRemoved(PN::Api::ActivityId activityId, PN::Api::SActivity activity);
    void activityApiIdReceived(PN::Api::ActivityId activityId, PN::Api::ApiActivityId apiId);
    void offlineWorkItemAdded(PN::Api::ProjectId projectId, qlonglong seconds, QDateTime startTime);
    void offlineDataMerged(PN::Api::ProjectId projectId);
    void storedDurationChanged();
    // The user's stored activities were taken in after a sign-in.
    void activitiesLoaded();
};

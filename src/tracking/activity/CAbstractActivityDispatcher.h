#pragma once
// Sends the local state of the user's activities to the server and records
// the server's answers. Lives on the database thread.
#include "core/api/SActivity.h"

#include <QObject>

class CAbstractActivityDispatcher : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~CAbstractActivityDispatcher() override = default;

signals:
    void activityApiIdReceived(PN::Api::ActivityId activityId, PN::Api::ApiActivityId apiId);
    // The server confirmed the state as read at syncedAt (ms since the epoch).
    void activitySynced(PN::Api::ActivityId activityId, qulonglong syncedAt);
    // Refused for good: deleted on the server, or refused without a duplicate.
    void activityUnprocessable(PN::Api::ActivityId activityId, PN::Api::SActivity activity);
    // A create answered that the project is gone; the project list checks it.
    void projectDeleted(PN::Api::ProjectId projectId);

public slots:
    // Returns once no request is under way, or after a bounded wait.
    virtual void finishRemainingRequests() = 0;
    virtual void init() = 0;
    virtual void clear() = 0;
    virtual void sync() = 0;
    // Creates of projects that a create found missing wait for this: the
    // project list calls it once it has checked its list with the server.
    virtual void releaseHeldProjects() = 0;
};

#pragma once
// The signed-in user's activities as stored locally. Every operation names the
// user's table by the e-mail passed first; an empty e-mail does nothing.
#include "core/api/RemovedProject.h"
#include "core/api/SActivity.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <vector>

class QThread;

class CAbstractActivityStorage : public QObject
{
    Q_OBJECT

public:
    // The stored form: the record with its local id and two stamps. An
    // activity is unsynced while lastSynced is before lastChanged.
    struct DbActivity
    {
        PN::Api::ActivityId id = 0;
        PN::Api::SActivity activity;
        QDateTime lastSynced = QDateTime::fromMSecsSinceEpoch(0);  // state the server confirmed
        QDateTime lastChanged = QDateTime::fromMSecsSinceEpoch(0); // last local write
    };

    using QObject::QObject;
    ~CAbstractActivityStorage() override = default;

    // Creates or upgrades the table and brings in the data of older versions.
    virtual void prepare(const QString& email) = 0;
    virtual void clear(const QString& email) = 0;
    virtual std::vector<DbActivity> loadAll(const QString& email) = 0;
    // Unsynced activities of real projects (not the offline project, not 0).
    virtual std::vector<DbActivity> loadUnsynced(const QString& email) = 0;
    virtual void add(const QString& email, PN::Api::ActivityId id, const PN::Api::SActivity& activity) = 0;
    // Keeps the row's server id and confirmation stamp.
    virtual void update(const QString& email, PN::Api::ActivityId id, const PN::Api::SActivity& activity) = 0;
    virtual void remove(const QString& email, PN::Api::ActivityId id) = 0;
    // Never moves the stamp back.
    virtual void setLastSynced(const QString& email, PN::Api::ActivityId id, qint64 msecs) = 0;
    virtual void setApiId(const QString& email, PN::Api::ActivityId id, PN::Api::ApiActivityId apiId) = 0;
    virtual void removeForProjects(const QString& email, const PN::Api::RemovedProjectList& projects) = 0;
    // The offline project's activities go to projectId as offline work.
    virtual void moveOfflineActivities(const QString& email, PN::Api::ProjectId projectId) = 0;

public slots:
    // Moves the storage from its current thread (where this must be called) to thread.
    virtual void moveToThread(QThread* thread) = 0;
};

Q_DECLARE_METATYPE(CAbstractActivityStorage::DbActivity)

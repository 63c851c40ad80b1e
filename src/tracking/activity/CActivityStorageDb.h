#pragma once
#include "core/database/CAbstractDatabaseManager.h"
#include "tracking/activity/CAbstractActivityStorage.h"
#include "tracking/activity/CAbstractLegacyProofStorage.h"

#include <di++/di++>

#include <QHash>
#include <QMutex>
#include <QTimeZone>

class CUser;

// The activity table "<email>_activity" (version 3). Every call goes to the
// database manager; only the zone each activity began in is kept in memory.
class CActivityStorageDb : public CAbstractActivityStorage
{
    Q_OBJECT

public:
    using Deps = di::Deps<CAbstractDatabaseManager, CUser, CAbstractLegacyProofStorage>;

    explicit CActivityStorageDb(Deps deps);
    ~CActivityStorageDb() override;

    void prepare(const QString& email) override;
    void clear(const QString& email) override;
    std::vector<DbActivity> loadAll(const QString& email) override;
    std::vector<DbActivity> loadUnsynced(const QString& email) override;
    void add(const QString& email, PN::Api::ActivityId id, const PN::Api::SActivity& activity) override;
    void update(const QString& email, PN::Api::ActivityId id, const PN::Api::SActivity& activity) override;
    void remove(const QString& email, PN::Api::ActivityId id) override;
    void setLastSynced(const QString& email, PN::Api::ActivityId id, qint64 msecs) override;
    void setApiId(const QString& email, PN::Api::ActivityId id, PN::Api::ApiActivityId apiId) override;
    void removeForProjects(const QString& email, const PN::Api::RemovedProjectList& projects) override;
    void moveOfflineActivities(const QString& email, PN::Api::ProjectId projectId) override;

    // The table's 14 columns and their SQL types, in table order.
    static const QStringList& columns();
    static const QStringList& columnTypes();
    // Stamp of a local write: the current time, but always later than the
    // previous stamp of this process, so that a confirmation of an earlier
    // state never covers a later write made in the same millisecond. A write
    // passes its end time as atLeast: the end is the start plus the time
    // tracked and may lie ahead of a wall clock set back, and the stamp the
    // server confirms must cover it.
    static qint64 changeStamp(qint64 atLeast = 0);

public slots:
    void moveToThread(QThread* thread) override;

    // Writes the server's confirmations still waiting (see setLastSynced).
    void flushConfirmations();

private:
    struct SConfirmation
    {
        QString table;
        PN::Api::ActivityId id = 0;
        QString column;         // "lastSynced" or "apiId"
        qint64 value = 0;
    };

    void confirm(const SConfirmation& confirmation);
    std::vector<DbActivity> load(const QString& email, const QString& where);
    QVariantList writtenValues(PN::Api::ActivityId id, const PN::Api::SActivity& activity, qint64 lastChanged) const;
    void keepStartZone(const QString& table, PN::Api::ActivityId id, const QDateTime& start);
    QTimeZone startZone(const QString& table, PN::Api::ActivityId id);


    Deps m_deps;
    // The server's confirmations arrive one reply at a time; they are written
    // together, in one transaction a moment later, instead of one commit each.
    // Every read writes them first. Losing them in a crash only makes the
    // dispatcher send an activity again, which the server recognises.
    // Reads also come from the main thread while the dispatcher confirms on
    // the database thread.
    QMutex m_confirmationsMutex;
    std::vector<SConfirmation> m_confirmations;
    bool m_flushScheduled = false;
    // The table stores instants only. Read back while this process runs, an
    // activity's times are shown in the zone it began in, so that a create
    // sent after a zone change still carries the start's offset and zone;
    // rows of earlier runs are shown in the zone in force now. Written from
    // the main thread, read on the database thread.
    QMutex m_zonesMutex;
    QHash<QString, QHash<PN::Api::ActivityId, QTimeZone>> m_startZones;
};

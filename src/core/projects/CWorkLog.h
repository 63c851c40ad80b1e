#pragma once
// The signed-in user's work log, kept in "<email>_work_log" (version 2):
// loaded at sign-in, updated when tracking starts and stops and when manual
// or offline time is added, saved after every insertion.
//
// Projects are dropped from it only against lists the server sent (and for
// projects reported removed), never against the offline list that a start
// without the server builds from a possibly empty cache.
#include "core/api/RemovedProject.h"
#include "core/api/SUserInfo.h"
#include "core/projects/CAbstractWorkLog.h"

#include <di++/di++>

class CAbstractDatabaseManager;
class CAbstractProjectList;
class CUser;

class CWorkLog : public CAbstractWorkLog
{
    Q_OBJECT

public:
    using Deps = di::Deps<CUser, CAbstractProjectList, CAbstractDatabaseManager>;

    explicit CWorkLog(const Deps& deps);

    PN::Common::ProjectLogList items() const override;
    PN::Common::SProjectLogItem item(PN::Api::ProjectId projectId) const override;
    int count() const override;

    using CAbstractWorkLog::insertItem;

public slots:
    void insertItem(PN::Api::ProjectId id, int secondsWorked, QDateTime sessionStart) override;
    void load(PN::Api::SUserInfo userInfo);
    void save();
    void onSignedOff();
    void removeNonExistentItems();

private slots:
    void onProjectsRemoved(const PN::Api::RemovedProjectList& removedProjects);

private:
    // Creates or upgrades the table, converts the legacy one and returns the
    // rows; on the database thread, touching no member.
    static PN::Common::ProjectLogList readTable(CAbstractDatabaseManager& database, const QString& table,
                                                const QString& legacyTable);
    static void write(CAbstractDatabaseManager& database, const QString& table,
                      const PN::Common::ProjectLogList& items);
    static void normalise(PN::Common::ProjectLogList& items);
    void normalise();
    void sortItems();

    Deps m_deps;
    quint64 m_loadGeneration = 0;
    PN::Common::ProjectLogList m_items;
    QString m_tableName;
    // Work recorded while the table is read: applied again to what it holds.
    bool m_loading = false;
    PN::Common::ProjectLogList m_insertedWhileLoading;
    // Signed out: the items are kept for the user's last entries, not shown.
    bool m_signedOff = false;
};

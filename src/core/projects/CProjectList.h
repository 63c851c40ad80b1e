#pragma once
// The signed-in user's project list: fetched from the server, kept in the
// server's order, cached per user in the local database (the cache slots live
// in CProjectListCache.cpp), with the offline project in front while the
// server cannot be reached or offline activities exist.
//
// A create that the server answers with "project not found" does not remove
// the project by itself: it makes the list ask the server, and only a list
// that lacks the project removes it (and with it its activities, work log and
// descriptions). A single misrouted answer must not erase unsynced time.
#include "core/projects/CAbstractProjectList.h"
#include "core/server/SApiRequestResult.h"
#include "core/api/SUserInfo.h"

#include <QList>
#include <di++/di++>
#include <memory>

class CAbstractApiServerAvailabilityChecker;
class CAbstractApiServerCommunicator;
class CAbstractDatabaseManager;
class CAbstractProjectActivities;
class CUser;

class CProjectList : public CAbstractProjectList
{
    Q_OBJECT

public:
    using Deps = di::Deps<CAbstractApiServerCommunicator, CAbstractApiServerAvailabilityChecker, CUser,
                          CAbstractDatabaseManager, CAbstractProjectActivities>;

    static constexpr uint kRequestTimeoutMs = 40000;
    static constexpr int kCacheVersion = 3;

    explicit CProjectList(const Deps& deps);

    PN::Api::ProjectList items() const override;
    PN::Api::SProject project(PN::Api::ProjectId id) const override;
    int count() const override;
    bool isEmpty() const override;
    bool contains(PN::Api::ProjectId id) const override;
    bool containsName(const QString& name) const override;
    bool isEditProjectInProgress() const override;
    bool isGetProjectListInProgress() const override;
    unsigned int createProject(const PN::Api::SProject& project) override;
    unsigned int createProject(const QString& name) override;
    void deleteProject(PN::Api::ProjectId id) override;
    void editProject(PN::Api::ProjectId id, const QString& name) override;
    bool isProjectListReceived() const override;

    // The local project that stands for work tracked without a server project.
    PN::Api::SProject offlineProject() const;
    QString cacheTableName() const { return m_cacheTableName; }

public slots:
    bool update() override;

private slots:
    void onServerRequestFinished(unsigned int requestId,
                                 std::shared_ptr<const PN::Server::Request::SApiRequestResult> result);
    void onProjectDeleted(PN::Api::ProjectId projectId);
    void requestProjectList();
    void clear();
    void emitOfflineProjectList();
    void onActivitiesLoaded();
    void loadCachedProjects(PN::Api::SUserInfo userInfo);
    void updateProjectListCache(PN::Api::ProjectList newProjectList);
    void checkForChangedRequirements(PN::Api::ProjectList oldList, PN::Api::ProjectList newList);

private:
    void onAvailabilityChanged(bool available);
    void removeOfflineProject();
    bool hasOfflineProjectFirst() const;
    // The request's id, 0 when nothing was sent.
    unsigned int sendEditRequest(const PN::Api::SProject& project, bool create);
    void decreaseEditRequestCount();
    void applyReceivedList(uint requestId, const PN::Api::ProjectList& received);
    // Removes a project whose deletion the server confirmed.
    void removeDeletedProject(PN::Api::ProjectId projectId);
    PN::Api::ProjectList serverProjects() const;
    // On the database thread, touching no member.
    static void upgradeCacheTable(CAbstractDatabaseManager& database, const QString& table);
    static PN::Api::ProjectList readCache(CAbstractDatabaseManager& database, const QString& table);

    Deps m_deps;
    PN::Api::ProjectList m_items;
    PN::Api::ProjectList m_cachedProjects;
    QList<PN::Api::ProjectId> m_deleteRequestedIds;
    int m_editRequestCount = 0;
    bool m_getProjectListInProgress = false;
    bool m_projectListReceived = false;
    QString m_cacheTableName;
    quint64 m_cacheGeneration = 0;
    bool m_cacheLoading = false;
    // An offline list was asked for while the cache was being read.
    bool m_offlineListAfterCache = false;
    // A list came from the server while the cache was being read.
    bool m_serverListBeforeCache = false;
    // Projects a create found missing; checked against the next received list.
    QList<PN::Api::ProjectId> m_projectsToCheck;
};

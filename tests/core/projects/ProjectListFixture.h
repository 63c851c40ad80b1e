/*
 * Builds the project services on top of the server, user and database of the base fixture, and
 * gives tests the steps to sign in, fetch a list and script the server's answer. The constructor
 * creates each service after those it depends on and then connects the removal of projects to the
 * activity manager and the description store. A test usually scripts a reply with listJson(), then
 * calls signInAndFetch() once and fetch() for later lists.
 */
#pragma once
// The project list with the services it works with, wired as the composition
// root wires them: the activity storage, dispatcher and manager, the work log
// and the description store, on the real user session and database.
#include "ProjectsFixture.h"

#include "core/projects/CDescriptionStorageDb.h"
#include "core/server/CAbstractApiRequest.h"
#include "core/projects/CProjectList.h"
#include "core/projects/CWorkLog.h"
#include "tracking/activity/CActivityDispatcher.h"
#include "tracking/activity/CActivityStorageDb.h"
#include "tracking/activity/CLegacyProofStorage.h"
#include "tracking/activity/CProjectActivities.h"
#include "tracking/activity/activity_manager/CActivityManager.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace PN::Test {

class ProjectListFixture : public ProjectsFixture
{
public:
    ProjectListFixture()
    {
        // Registered by name so that signals carrying this pointer type can be queued or recorded
        // by a QSignalSpy.
        qRegisterMetaType<CAbstractApiRequest*>("CAbstractApiRequest*");
        // The base constructor has already created the user, so the pointers handed over from here
        // on are set. Each Deps takes the pointers as they are at that moment, so a service moved
        // above one it needs would be given a null pointer.
        proofs = std::make_shared<CLegacyProofStorage>(CLegacyProofStorage::Deps(database, communicator));
        storage = std::make_shared<CActivityStorageDb>(CActivityStorageDb::Deps(database, user, proofs));
        dispatcher = std::make_shared<CActivityDispatcher>(
            CActivityDispatcher::Deps(user, storage, communicator, availability));
        // The anchors are not created in this body: their member initializer has run before it
        // starts.
        manager = std::make_shared<CActivityManager>(
            CActivityManager::Deps(storage, dispatcher, user, proofs, availability, database, anchors));
        descriptions = std::make_shared<CDescriptionStorageDb>(CDescriptionStorageDb::Deps(user, database));
        activities = std::make_shared<CProjectActivities>(CProjectActivities::Deps(manager, dispatcher));
        projects = std::make_shared<CProjectList>(
            CProjectList::Deps(communicator, availability, user, database, activities));
        workLog = std::make_shared<CWorkLog>(CWorkLog::Deps(user, projects, database));
        QObject::connect(projects.get(), &CAbstractProjectList::projectsRemoved, manager.get(),
                         &CAbstractActivityManager::eraseProjectDeps);
        QObject::connect(projects.get(), &CAbstractProjectList::projectsRemoved, descriptions.get(),
                         &CDescriptionStorageDb::onProjectsRemoved);
    }

    // Runs before any member is destroyed, so requests the server still holds end while the
    // services exist.
    ~ProjectListFixture() { server.closeHeldConnections(); }

    // Signs in and waits for the first list, as the project-list updater asks for it.
    bool signInAndFetch(const QString& email)
    {
        if (!signIn(email))
            return false;
        return fetch();
    }

    // Returns false if update() refuses or no list signal comes within 20 seconds. True says only
    // that the signal came, not what the list holds.
    bool fetch()
    {
        // The spy has to exist before update(), or a signal emitted during that call would be
        // missed. wait() reports only signals that arrive while it waits, so the count covers the
        // earlier one.
        QSignalSpy received(projects.get(), &CAbstractProjectList::projectListReceived);
        if (!projects->update())
            return false;
        return received.wait(20000) || received.count() > 0;
    }

    // A scripted list of (id, name) projects, every requirement off.
    static QByteArray listJson(const QList<QPair<int, QString>>& entries, const QJsonObject& requirements = {})
    {
        QJsonArray list;
        for (const auto& entry : entries)
            list.append(QJsonObject{{QStringLiteral("id"), entry.first},
                                    {QStringLiteral("name"), entry.second},
                                    {QStringLiteral("owner_id"), 1},
                                    {QStringLiteral("created_at"), QStringLiteral("2026-01-02T03:04:05Z")},
                                    {QStringLiteral("tracking_requirements"), requirements}});
        // For the single entry (7, "A") this gives {"projects":[{...,"id":7,"name":"A",...}]}, and
        // for no entries {"projects":[]}. Repeated ids are kept as they are.
        return QJsonDocument(QJsonObject{{QStringLiteral("projects"), list}}).toJson(QJsonDocument::Compact);
    }

    // Members are destroyed in reverse order, so the work log lets go first and the proofs last,
    // each before the services it was built on.
    std::shared_ptr<CLegacyProofStorage> proofs;
    std::shared_ptr<CActivityStorageDb> storage;
    std::shared_ptr<CActivityDispatcher> dispatcher;
    std::shared_ptr<CTrackedTimeAnchors> anchors = std::make_shared<CTrackedTimeAnchors>();
    std::shared_ptr<CActivityManager> manager;
    std::shared_ptr<CProjectActivities> activities;
    std::shared_ptr<CDescriptionStorageDb> descriptions;
    std::shared_ptr<CProjectList> projects;
    std::shared_ptr<CWorkLog> workLog;
};

} // namespace PN::Test

/*
 * Keeps the list of projects on offer in m_items and brings it in step with the server's answers
 * and with a cached list for offline starts. Requests leave through the communicator and their
 * results come back through onServerRequestFinished, which updates the list and emits the signals.
 * A local project with id -1 stands first while the server is away or offline activities exist,
 * and is kept out of what goes into the cache. Projects that vanish are announced through
 * projectsRemoved before they leave m_items. Sign-off resets the list and its progress state
 * through clear.
 */
#include "core/projects/CProjectList.h"

#include "core/logging/Log.h"
#include "core/projects/CAbstractProjectActivities.h"
#include "core/server/CAbstractApiServerCommunicator.h"
#include "core/server/CCreateProjectRequest.h"
#include "core/server/CDeleteProjectRequest.h"
#include "core/server/CEditProjectRequest.h"
#include "core/server/CGetProjectListRequest.h"
#include "core/server/availability/CAbstractApiServerAvailabilityChecker.h"
#include "core/user/CUser.h"

#include <QDateTime>
#include <QStringList>
#include <QTimer>

using namespace PN::Server::Request;
using PN::Api::ProjectId;
using PN::Api::ProjectList;
using PN::Api::SProject;

namespace {

// Used for logging: ids 3 and 7 give "3, 7", an empty list an empty string.
QString idsText(const QList<ProjectId>& ids)
{
    QStringList texts;
    for (ProjectId id : ids)
        texts.append(QString::number(id));
    return texts.join(QStringLiteral(", "));
}

QList<ProjectId> idsOf(const ProjectList& list)
{
    QList<ProjectId> ids;
    for (const SProject& project : list)
        ids.append(project.id);
    return ids;
}

bool listHas(const ProjectList& list, ProjectId id)
{
    return std::any_of(list.begin(), list.end(), [id](const SProject& p) { return p.id == id; });
}

} // namespace

CProjectList::CProjectList(const Deps& deps) : m_deps(deps)
{
    connect(m_deps.get<CAbstractApiServerCommunicator>().get(), &CAbstractApiServerCommunicator::requestFinished,
            this, &CProjectList::onServerRequestFinished);
    connect(m_deps.get<CAbstractApiServerAvailabilityChecker>().get(),
            &CAbstractApiServerAvailabilityChecker::availabilityChanged, this, &CProjectList::onAvailabilityChanged);
    const auto user = m_deps.get<CUser>();
    connect(user.get(), &CUser::userInfoChanged, this, &CProjectList::loadCachedProjects);
    connect(user.get(), &CUser::signedOff, this, &CProjectList::clear);
    const auto activities = m_deps.get<CAbstractProjectActivities>();
    // Merging the offline data is one of the two moments at which the offline project may go; the
    // server becoming available is the other. removeOfflineProject checks whether offline
    // activities remain.
    connect(activities.get(), &CAbstractProjectActivities::offlineDataMerged, this,
            &CProjectList::removeOfflineProject);
    connect(activities.get(), &CAbstractProjectActivities::activitiesLoaded, this,
            &CProjectList::onActivitiesLoaded);
    // The dispatcher lives on the database thread: queued.
    connect(activities.get(), &CAbstractProjectActivities::projectDeleted, this, &CProjectList::onProjectDeleted,
            Qt::QueuedConnection);
}

ProjectList CProjectList::items() const { return m_items; }

// Returns a copy, so changing it does not change the list. For an unknown id it is a default
// project, which contains and removeDeletedProject recognise by id 0.
SProject CProjectList::project(ProjectId id) const
{
    for (const SProject& entry : m_items)
        if (entry.id == id)
            return entry;
    return SProject();
}

// The offline project counts as an item, here and in isEmpty and contains: with it and two server
// projects the count is 3.
int CProjectList::count() const { return int(m_items.size()); }
bool CProjectList::isEmpty() const { return m_items.isEmpty(); }
bool CProjectList::contains(ProjectId id) const { return project(id).id != 0; }

// Compares the exact name, including case, and also finds the name of the offline project while
// that is shown.
bool CProjectList::containsName(const QString& name) const
{
    return std::any_of(m_items.begin(), m_items.end(), [&name](const SProject& p) { return p.name == name; });
}

bool CProjectList::isEditProjectInProgress() const { return m_editRequestCount > 0; }
bool CProjectList::isGetProjectListInProgress() const { return m_getProjectListInProgress; }
bool CProjectList::isProjectListReceived() const { return m_projectListReceived; }

SProject CProjectList::offlineProject() const
{
    SProject offline;
    offline.id = -1;
    offline.name = QStringLiteral("Offline Project");
    offline.ownerId = m_deps.get<CUser>()->userId();
    return offline;
}

// Looks at the first place only, so code that adds the offline project has to put it in front.
bool CProjectList::hasOfflineProjectFirst() const { return !m_items.isEmpty() && m_items.first().id == -1; }

// The cache must not contain id -1: an offline start puts that project in front itself and would
// show it twice.
ProjectList CProjectList::serverProjects() const
{
    ProjectList list;
    for (const SProject& entry : m_items)
        if (entry.id != -1)
            list.append(entry);
    return list;
}

// True means that a user is signed in, not that a request has gone out: with the server away the
// offline list may be prepared instead.
bool CProjectList::update()
{
    if (!m_deps.get<CUser>()->isAuthenticated())
        return false;
    requestProjectList();
    return true;
}

void CProjectList::requestProjectList()
{
    if (m_deps.get<CAbstractApiServerAvailabilityChecker>()->isAvailable()) {
        m_getProjectListInProgress = true;
        emit getProjectListInProgressChanged(true);
        auto* request = new CGetProjectListRequest;
        logInfo(QStringLiteral("Getting project list from the server (request id: %1)").arg(request->requestId()));
        m_deps.get<CAbstractApiServerCommunicator>()->sendRequest(request, kRequestTimeoutMs);
    } else if (!hasOfflineProjectFirst()) {
        // Runs from the event loop, after update has returned to its caller. The check for the
        // offline project is repeated because a change of availability may have added it by then.
        QTimer::singleShot(0, this, [this] {
            // The offline list is built from the cache: it waits for the
            // cache still being read.
            if (m_cacheLoading)
                m_offlineListAfterCache = true;
            else if (!hasOfflineProjectFirst())
                emitOfflineProjectList();
        });
    }
}

void CProjectList::emitOfflineProjectList()
{
    // A list already taken in is kept and only gets the offline project in front; otherwise the
    // cached one is used. Cached projects 5 and 8 become -1, 5, 8.
    if (!m_projectListReceived)
        m_items = m_cachedProjects;
    m_items.prepend(offlineProject());
    // Set for the cached list too, so that a later loss of the server keeps the current items
    // instead of going back to the cache.
    m_projectListReceived = true;
    emit itemsChanged(m_items);
    emit countChanged(count());
    m_getProjectListInProgress = false;
    emit getProjectListInProgressChanged(false);
}

void CProjectList::onAvailabilityChanged(bool available)
{
    if (!m_deps.get<CUser>()->isAuthenticated())
        return;
    if (available)
        removeOfflineProject();
    else if (!hasOfflineProjectFirst())
        emitOfflineProjectList();
}

void CProjectList::onActivitiesLoaded()
{
    // A list from the server taken in before saw no offline work.
    if (!m_projectListReceived || hasOfflineProjectFirst()
        || !m_deps.get<CAbstractProjectActivities>()->hasOfflineActivities())
        return;
    // The guard above ensures that the offline project is not already in front, so it cannot be
    // added twice.
    m_items.prepend(offlineProject());
    emit itemsChanged(m_items);
    emit countChanged(count());
}

void CProjectList::removeOfflineProject()
{
    // The offline project stays while there are offline activities, even with the server back,
    // since they still belong to it.
    if (!hasOfflineProjectFirst() || m_deps.get<CAbstractProjectActivities>()->hasOfflineActivities())
        return;
    m_items.removeFirst();
    emit itemsChanged(m_items);
    emit countChanged(count());
}

unsigned int CProjectList::createProject(const SProject& project) { return sendEditRequest(project, true); }

unsigned int CProjectList::createProject(const QString& name)
{
    SProject project;
    project.name = name;
    project.ownerId = m_deps.get<CUser>()->userInfo().id;
    project.createdAt = QDateTime::currentDateTime();
    return static_cast<CAbstractProjectList*>(this)->createProject(project);
}

// The list keeps the old name until the server confirms the edit; a failure therefore needs no
// undoing.
void CProjectList::editProject(ProjectId id, const QString& name)
{
    SProject project;
    project.id = id;
    project.name = name;
    sendEditRequest(project, false);
}

// Shared by creation and edit. Returns the request id, or 0 if nothing was sent: server away,
// unknown project in an edit, or a refused send.
unsigned int CProjectList::sendEditRequest(const SProject& project, bool create)
{
    if (!m_deps.get<CAbstractApiServerAvailabilityChecker>()->isAvailable())
        return 0;
    if (!create && !contains(project.id))
        return 0;
    // The signal marks only the step from 0 to 1, and decreaseEditRequestCount the step back to 0:
    // two overlapping requests give one true and one false.
    if (m_editRequestCount++ == 0)
        emit editProjectInProgressChanged(true);
    CAbstractApiRequest* request = create ? static_cast<CAbstractApiRequest*>(new CCreateProjectRequest(project))
                                          : new CEditProjectRequest(project.id, project.name);
    logInfo(QStringLiteral("Requesting project \"%1\" %2 (request id: %3)")
                .arg(project.name, create ? QStringLiteral("creation") : QStringLiteral("edit"))
                .arg(request->requestId()));
    const unsigned int requestId = m_deps.get<CAbstractApiServerCommunicator>()->sendRequest(request, kRequestTimeoutMs);
    // Not sent (the request is gone): no answer will end the pending count.
    if (requestId == 0)
        decreaseEditRequestCount();
    return requestId;
}

void CProjectList::deleteProject(ProjectId id)
{
    if (!m_deps.get<CAbstractApiServerAvailabilityChecker>()->isAvailable() || !contains(id))
        return;
    // Remembered so that projectsRemoved can tell a deletion asked for here from a project that
    // disappeared on the server.
    m_deleteRequestedIds.append(id);
    m_deps.get<CAbstractApiServerCommunicator>()->sendRequest(new CDeleteProjectRequest(id), kRequestTimeoutMs);
}

void CProjectList::decreaseEditRequestCount()
{
    // clear sets the count to 0 while answers may still be due; without this check a late one
    // would make it negative.
    if (m_editRequestCount <= 0)
        return;
    if (--m_editRequestCount == 0)
        emit editProjectInProgressChanged(false);
}

void CProjectList::onServerRequestFinished(unsigned int requestId, std::shared_ptr<const SApiRequestResult> result)
{
    switch (result->requestType) {
    case GetProjectList: {
        const auto* list = dynamic_cast<const SGetProjectListResult*>(result.get());
        // A failed request leaves the shown list as it is, but the progress state below ends
        // either way.
        if (result->success && list)
            applyReceivedList(requestId, list->projects);
        m_getProjectListInProgress = false;
        emit getProjectListInProgressChanged(false);
        break;
    }
    case CreateProject: {
        const auto* created = dynamic_cast<const SCreateProjectResult*>(result.get());
        if (!created)
            break;
        if (result->success) {
            logInfo(QStringLiteral("Project successfully %1 (request id: %2, project id: %3)")
                        .arg(QStringLiteral("created"))
                        .arg(requestId)
                        .arg(created->project.id));
            SProject project;
            project.id = created->project.id;
            project.name = created->project.name;
            project.ownerId = created->project.ownerId;
            project.createdAt = created->project.createdAt;
            m_items.append(project);
            // List and cache are updated before the first signal, so a slot on projectCreated
            // already finds the project.
            updateProjectListCache(serverProjects());
            emit projectCreated(project.id, project.name);
            decreaseEditRequestCount();
            emit itemsChanged(m_items);
            emit countChanged(count());
            emit createProjectRequestFinished(requestId, project.id, project.name);
        } else {
            logInfo(QStringLiteral("Failed to %1 project (request id: %2)").arg(QStringLiteral("create")).arg(requestId));
            emit createProjectFailed(created->project.name, true);
            decreaseEditRequestCount();
            emit createProjectRequestFinished(requestId, 0, created->project.name);
        }
        break;
    }
    case EditProject: {
        const auto* edited = dynamic_cast<const SEditProjectResult*>(result.get());
        if (!edited)
            break;
        if (result->success) {
            logInfo(QStringLiteral("Project successfully %1 (request id: %2, project id: %3)")
                        .arg(QStringLiteral("edited"))
                        .arg(requestId)
                        .arg(edited->project.id));
            // The name is replaced in place, which keeps the order of the list. If the project has
            // gone meanwhile, nothing changes here but the signals still go out.
            for (SProject& entry : m_items) {
                if (entry.id == edited->project.id) {
                    entry.name = edited->project.name;
                    break;
                }
            }
            emit projectEdited(edited->project.id, edited->project.name);
            decreaseEditRequestCount();
            emit itemsChanged(m_items);
        } else {
            logInfo(QStringLiteral("Failed to %1 project (request id: %2)").arg(QStringLiteral("edit")).arg(requestId));
            // The flag tells the two failures apart: false for an edit, true for a creation, which
            // also passes the name.
            emit createProjectFailed(QString(), false);
            decreaseEditRequestCount();
        }
        break;
    }
    case DeleteProject: {
        const auto* deleted = dynamic_cast<const SDeleteProjectResult*>(result.get());
        if (!deleted)
            break;
        if (result->success) {
            logInfo(QStringLiteral("Project successfully deleted (request id: %1, project id: %2)")
                        .arg(requestId)
                        .arg(deleted->projectId));
            removeDeletedProject(deleted->projectId);
        } else {
            logInfo(QStringLiteral("Failed to delete project (request id: %1, project id: %2)")
                        .arg(requestId)
                        .arg(deleted->projectId));
        }
        break;
    }
    default:
        break;
    }
}

// Compares the shown items with the server's list, announces what is missing, then replaces the
// items. With -1, 4, 6 shown and 6, 9 received, project 4 is reported as removed and 9 simply
// appears.
void CProjectList::applyReceivedList(uint requestId, const ProjectList& received)
{
    m_projectListReceived = true;

    PN::Api::RemovedProjectList removed;
    for (const SProject& entry : std::as_const(m_items)) {
        if (entry.id == -1 || listHas(received, entry.id))
            continue;
        removed.push_back({entry.id, entry.name, m_deleteRequestedIds.contains(entry.id)});
        m_deleteRequestedIds.removeOne(entry.id);
    }
    // A project a create found missing counts as removed once the server's
    // list lacks it, also when it was not shown (an offline start).
    for (ProjectId id : std::as_const(m_projectsToCheck)) {
        // A project can be both shown and waiting for the check; it must be reported once only.
        // Those added here have no name, as the list did not hold them.
        const bool known = std::any_of(removed.begin(), removed.end(), [id](const auto& r) { return r.id == id; });
        if (!known && id > 0 && !listHas(received, id))
            removed.push_back({id, QString(), false});
    }
    m_projectsToCheck.clear();
    if (!removed.empty()) {
        // Sent while m_items still holds the old list, so slots can look up the projects being
        // removed.
        emit projectsRemoved(removed);
        QList<ProjectId> ids;
        for (const auto& entry : removed)
            ids.append(entry.id);
        logMessage(LogLevel::Info, {QStringLiteral("Deleted project(s) detected: (count: %1)").arg(removed.size()),
                       QStringLiteral("IDs: %1").arg(idsText(ids))});
    }

    m_items.clear();
    // The received list replaces all items, so the offline project has to be put back in front if
    // offline activities still need it.
    if (m_deps.get<CAbstractProjectActivities>()->hasOfflineActivities())
        m_items.append(offlineProject());
    m_items.append(received);
    logMessage(LogLevel::Info, {QStringLiteral("Project list received from the server (request id: %1, list size: %2)")
                       .arg(requestId)
                       .arg(m_items.size()),
                   QStringLiteral("IDs: %1").arg(idsText(idsOf(m_items)))});
    // Takes the received list and not m_items, which may begin with the offline project.
    updateProjectListCache(received);
    emit itemsChanged(m_items);
    emit countChanged(count());
    emit projectListReceived();
    // Creates held back for projects that seemed gone may go out again: the
    // list has been checked with the server.
    m_deps.get<CAbstractProjectActivities>()->releaseHeldProjects();
}

void CProjectList::onProjectDeleted(ProjectId projectId)
{
    logInfo(QStringLiteral("The server does not know project %1 any more; checking the project list").arg(projectId));
    // The id waits here until a list arrives from the server, so it is still checked if the
    // request below cannot go out now. Repeated reports of one project are kept once.
    if (!m_projectsToCheck.contains(projectId))
        m_projectsToCheck.append(projectId);
    if (!update())
        logInfo(QStringLiteral("Project list not checked: no user is signed in"));
}

void CProjectList::removeDeletedProject(ProjectId projectId)
{
    // A copy, because the name is needed for the signal. An id of 0 means that the project has
    // already gone, perhaps through a received list, and is not announced a second time.
    const SProject entry = project(projectId);
    if (entry.id == 0)
        return;
    emit projectsRemoved({{projectId, entry.name, m_deleteRequestedIds.contains(projectId)}});
    m_deleteRequestedIds.removeOne(projectId);
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        if (m_items[i].id == projectId) {
            m_items.removeAt(i);
            // Leaves the loop right after the removal, since the indexes have shifted.
            break;
        }
    }
    // Written without the project, so that an offline start never offers it.
    updateProjectListCache(serverProjects());
    emit itemsChanged(m_items);
}

void CProjectList::clear()
{
    // The flags of a pending cache read are reset with it, so that no offline list is built later
    // on behalf of the user who left.
    ++m_cacheGeneration;
    m_cacheLoading = false;
    m_offlineListAfterCache = false;
    m_serverListBeforeCache = false;
    m_items.clear();
    m_editRequestCount = 0;
    m_getProjectListInProgress = false;
    m_projectListReceived = false;
    m_projectsToCheck.clear();
    emit itemsChanged(m_items);
    emit countChanged(0);
}

// Pairs the projects by id and signals those whose requirements differ, with the new value.
// Projects found in only one of the lists are passed over: for old 1, 2 and new 2, 3 only project
// 2 is compared.
void CProjectList::checkForChangedRequirements(ProjectList oldList, ProjectList newList)
{
    for (const SProject& old : std::as_const(oldList)) {
        for (const SProject& fresh : std::as_const(newList)) {
            if (fresh.id != old.id)
                continue;
            const auto requirements = PN::Api::trackingRequirements(fresh);
            if (PN::Api::trackingRequirements(old) != requirements)
                emit trackingRequirementsChanged(fresh.id, requirements);
            break;
        }
    }
}

#include "tracking/activity/CActivityDispatcher.h"

#include "core/logging/Log.h"
#include "core/server/CCreateActivityRequest.h"
#include "core/server/CUpdateActivityTrackingDataRequest.h"
#include "core/user/CUser.h"

#include <QDateTime>
#include <QEventLoop>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>

#include <algorithm>

using namespace PN::Server::Request;
using PN::Api::ActivityId;

namespace {

// A reply body in a log line: its start only, as the server may send megabytes.
QString bodyForLog(const QByteArray& body)
{
    constexpr qsizetype kShown = 1024;
    if (body.size() <= kShown)
        return QString::fromUtf8(body);
    return QStringLiteral("%1... (%2 bytes)").arg(QString::fromUtf8(body.left(kShown))).arg(body.size());
}

} // namespace

CActivityDispatcher::CActivityDispatcher(Deps deps)
    : m_deps(deps)
{
    // Requests travel to the communicator by a queued call by name.
    qRegisterMetaType<CAbstractApiRequest*>("CAbstractApiRequest*");
    CAbstractUserSession* const user = m_deps.get<CUser>().get();
    // Both run on the user's thread first, so that a request made for a session
    // that has meanwhile ended is known there before it is sent.
    // The session's e-mail is forgotten with its entries, in one step: other
    // handlers of the sign-out may ask for a sync in between.
    connect(user, &CAbstractUserSession::signedOff, this, [this] {
        m_sessionEmail.clear();
        QMetaObject::invokeMethod(this, [this, generation = ++*m_sessionGeneration] {
            clear();
            m_email.clear();
            m_emailGeneration = generation;
        });
    }, Qt::DirectConnection);
    connect(user, &CAbstractUserSession::userInfoChanged, this, [this](const PN::Api::SUserInfo& info) {
        if (info.email != m_sessionEmail) {
            m_sessionEmail = info.email;
            ++*m_sessionGeneration;
        }
        QMetaObject::invokeMethod(this, [this, email = info.email, generation = m_sessionGeneration->load()] {
            m_email = email;
            m_emailGeneration = generation;
        });
    }, Qt::DirectConnection);
    CAbstractApiServerCommunicator* const communicator = m_deps.get<CAbstractApiServerCommunicator>().get();
    connect(communicator, &CAbstractApiServerCommunicator::requestFinished, this,
            &CActivityDispatcher::onServerRequestFinished);
    connect(communicator, &CAbstractApiServerCommunicator::requestQueuedForResending, this,
            &CActivityDispatcher::onRequestQueuedForResending);
    connect(communicator, &CAbstractApiServerCommunicator::requestDropped, this, &CActivityDispatcher::onRequestDropped);
    connect(m_deps.get<CAbstractApiServerAvailabilityChecker>().get(),
            &CAbstractApiServerAvailabilityChecker::availabilityChanged, this,
            &CActivityDispatcher::onAvailabilityChanged);
}

void CActivityDispatcher::init()
{
}

void CActivityDispatcher::clear()
{
    m_pendingRequests.clear();
    m_entriesPerActivity.clear();
    m_sentCount = 0;
    m_heldCount = 0;
    m_heldProjects.clear();
}

void CActivityDispatcher::assign(Entry& target, const Entry& source)
{
    m_sentCount += int(source.holdsSlot()) - int(target.holdsSlot());
    target = source;
}

void CActivityDispatcher::insertFront(const Entry& entry)
{
    m_pendingRequests.push_front(entry);
    ++m_entriesPerActivity[entry.activity.id];
    m_sentCount += entry.holdsSlot() ? 1 : 0;
}

void CActivityDispatcher::pushBack(const Entry& entry)
{
    m_pendingRequests.push_back(entry);
    ++m_entriesPerActivity[entry.activity.id];
    m_sentCount += entry.holdsSlot() ? 1 : 0;
}

template <typename Predicate>
void CActivityDispatcher::eraseIf(Predicate predicate)
{
    std::erase_if(m_pendingRequests, [this, &predicate](const Entry& e) {
        if (!predicate(e))
            return false;
        if (--m_entriesPerActivity[e.activity.id] <= 0)
            m_entriesPerActivity.remove(e.activity.id);
        m_sentCount -= e.holdsSlot() ? 1 : 0;
        return true;
    });
}

void CActivityDispatcher::releaseHeldFailures()
{
    for (Entry& e : m_pendingRequests)
        e.heldAfterFailure = false;
    m_heldCount = 0;
}

void CActivityDispatcher::releaseHeldProjects()
{
    m_heldProjects.clear();
}

void CActivityDispatcher::onAvailabilityChanged(bool available)
{
    m_serverAvailable = available;
    if (!available)
        return;
    // Everything queued while the server was away, creates included: no
    // other event would send creates queued before it was first known.
    releaseHeldFailures();
    resendQueued();
}

void CActivityDispatcher::sync()
{
    if (m_email.isEmpty())
        return;
    logInfo("Checking for data to send to the server");
    const std::vector<CAbstractActivityStorage::DbActivity> unsynced =
        m_deps.get<CAbstractActivityStorage>()->loadUnsynced(m_email);
    for (const CAbstractActivityStorage::DbActivity& activity : unsynced) {
        const bool underWay = m_entriesPerActivity.contains(activity.id)
                           && std::any_of(m_pendingRequests.begin(), m_pendingRequests.end(),
                                          [&](const Entry& e) { return !e.isQueued && e.sameContent(activity); });
        if (underWay)
            continue;
        if (activity.activity.apiId == 0 && m_heldProjects.contains(activity.activity.projectId))
            continue;
        Entry entry;
        entry.type = UpdateActivityTrackingData;
        // The stamp of the state read: a write after it has a later stamp and
        // stays unsynced whatever the server confirms for this one.
        entry.syncTime = activity.lastChanged.toMSecsSinceEpoch();
        entry.isQueued = true;
        entry.activity = activity;
        if (activity.activity.apiId == 0)
            sendCreate(entry);
        else
            sendUpdate(entry);
    }
}

CActivityDispatcher::Entry* CActivityDispatcher::find(ActivityId activityId, RequestType type)
{
    if (!m_entriesPerActivity.contains(activityId))
        return nullptr;
    for (Entry& e : m_pendingRequests)
        if (e.activity.id == activityId && e.type == type)
            return &e;
    return nullptr;
}

void CActivityDispatcher::sendCreate(Entry entry)
{
    entry.type = CreateActivity;
    Entry* const found = find(entry.activity.id, CreateActivity);
    if (!found) {
        dispatch(entry, false);
    } else if (found->isQueued) {
        assign(*found, entry);
        dispatch(*found, true);
    } else {
        // The create is under way: this state follows as an update once the
        // server id is known.
        entry.type = UpdateActivityTrackingData;
        enqueue(entry);
    }
}

void CActivityDispatcher::sendUpdate(Entry entry)
{
    entry.type = UpdateActivityTrackingData;
    Entry* const found = find(entry.activity.id, UpdateActivityTrackingData);
    if (!found || !found->isQueued) {
        dispatch(entry, false);
    } else {
        assign(*found, entry);
        dispatch(*found, true);
    }
}

bool CActivityDispatcher::hasTooManyInFlight() const
{
    return m_pendingRequests.size() >= std::size_t(MaxInFlight) && m_sentCount >= MaxInFlight;
}

void CActivityDispatcher::dispatch(Entry& entry, bool isElement)
{
    if (!m_serverAvailable || hasTooManyInFlight()) {
        if (m_serverAvailable && (!isElement || !entry.isQueued))
            logInfo(QStringLiteral("Queued %1 activity request for activity %2: %3 requests are in flight")
                        .arg(entry.type == CreateActivity ? QStringLiteral("create") : QStringLiteral("update"))
                        .arg(entry.activity.id)
                        .arg(m_sentCount));
        if (isElement)
            assign(entry, [&entry] { Entry queued = entry; queued.isQueued = true; return queued; }());
        else
            entry.isQueued = true;
        enqueue(entry);
        return;
    }
    const auto same = [&entry](const Entry& e) {
        return e.type == entry.type && e.syncTime == entry.syncTime && e.isQueued == entry.isQueued
            && e.requestId == entry.requestId && e.sameContent(entry.activity);
    };
    const bool inList = isElement
                     || (m_entriesPerActivity.contains(entry.activity.id)
                         && std::any_of(m_pendingRequests.begin(), m_pendingRequests.end(), same));

    if (entry.type == UpdateActivityTrackingData && entry.activity.activity.apiId == 0) {
        logWarning("Trying to send update request with API id 0!");
        logEntry(entry);
        return;
    }
    CAbstractApiRequest* request = nullptr;
    if (entry.type == CreateActivity)
        request = new CCreateActivityRequest(entry.activity.activity);
    else
        request = new CUpdateActivityTrackingDataRequest(entry.activity.activity, false);
    if (isElement && !entry.holdsSlot())
        ++m_sentCount;
    entry.isQueued = false;
    entry.withResender = false;
    entry.heldAfterFailure = false;
    entry.requestId = request->requestId();
    logEntry(entry);
    // The communicator lives on the main thread and takes over the request.
    CAbstractApiServerCommunicator* const communicator = m_deps.get<CAbstractApiServerCommunicator>().get();
    request->moveToThread(communicator->thread());
    // The session may end before the call runs there: a request of a user who
    // has signed out would go out without a token, or under the next user's.
    QMetaObject::invokeMethod(
        communicator,
        // The dispatcher may be gone when this runs (at quit): nothing here
        // refers to it but through a guard.
        // A call that never runs (the communicator gone first) still frees the request.
        [self = QPointer<CActivityDispatcher>(this), current = m_sessionGeneration, communicator,
         owned = std::unique_ptr<CAbstractApiRequest>(request),
         generation = m_emailGeneration]() mutable {
            if (generation != current->load()) {
                const uint requestId = owned->requestId();
                logInfo(QStringLiteral("Activity request %1 not sent: the session it was made for has ended")
                            .arg(requestId));
                owned.reset();
                if (CActivityDispatcher* const dispatcher = self.data())
                    QMetaObject::invokeMethod(dispatcher, [dispatcher, requestId] { dispatcher->onRequestDropped(requestId); });
                return;
            }
            communicator->sendRequest(owned.release());
        },
        Qt::AutoConnection);
    if (!inList)
        pushBack(entry);
}

void CActivityDispatcher::enqueue(const Entry& entry)
{
    auto found = m_pendingRequests.end();
    if (m_entriesPerActivity.contains(entry.activity.id))
        found = std::find_if(m_pendingRequests.begin(), m_pendingRequests.end(), [&entry](const Entry& e) {
            return e.activity.id == entry.activity.id && e.type == entry.type;
        });
    if (found == m_pendingRequests.end()) {
        Entry queued = entry;
        queued.isQueued = true;
        insertFront(queued);
        return;
    }
    if (&*found != &entry)
        assign(*found, entry);
    // The found entry and those after it first, then those before it.
    std::rotate(m_pendingRequests.begin(), found, m_pendingRequests.end());
}

void CActivityDispatcher::applyApiId(const Entry& entry, PN::Api::ApiActivityId apiId)
{
    const ActivityId id = entry.activity.id;
    for (Entry& e : m_pendingRequests)
        if (e.activity.id == id && e.type == UpdateActivityTrackingData)
            e.activity.activity.apiId = apiId;
    if (Entry* const update = find(id, UpdateActivityTrackingData)) {
        dispatch(*update, true);
    } else if (entry.activity.activity.keyboardHits > 0 || entry.activity.activity.mouseClicks > 0) {
        // A create carries no counters.
        Entry copy = entry;
        copy.type = UpdateActivityTrackingData;
        copy.activity.activity.apiId = apiId;
        dispatch(copy, false);
    }
    m_deps.get<CAbstractActivityStorage>()->setApiId(m_email, id, apiId);
    emit activityApiIdReceived(id, apiId);
}

void CActivityDispatcher::resendQueued()
{
    if (!m_serverAvailable)
        return;
    const std::size_t count = m_pendingRequests.size();
    // Entries are matched by position: dispatching a queued entry in place
    // keeps it where it is, and appends happen only for entries not listed.
    for (std::size_t i = 0; i < count && i < m_pendingRequests.size(); ++i) {
        if (hasTooManyInFlight())
            break;
        Entry& entry = m_pendingRequests[i];
        if (!entry.isQueued || entry.heldAfterFailure)
            continue;
        const bool hasApiId = entry.activity.activity.apiId != 0;
        const bool isHeldCreate = entry.type == CreateActivity && m_heldProjects.contains(entry.activity.activity.projectId);
        if (hasApiId || (entry.type == CreateActivity && !isHeldCreate))
            dispatch(entry, true);
    }
}

void CActivityDispatcher::removeEntriesOf(ActivityId activityId)
{
    eraseIf([activityId](const Entry& e) { return e.activity.id == activityId; });
}

void CActivityDispatcher::removeEntriesOfProject(PN::Api::ProjectId projectId)
{
    eraseIf([projectId](const Entry& e) { return e.activity.activity.projectId == projectId; });
}

std::deque<CActivityDispatcher::Entry>::iterator CActivityDispatcher::findSent(uint requestId)
{
    // Sent entries sit near the ends (sent in place from the front, or
    // appended at the back): search from both ends towards the middle.
    const auto matches = [requestId](const Entry& e) { return !e.isQueued && e.requestId == requestId; };
    for (std::size_t front = 0, back = m_pendingRequests.size(); front < back;) {
        if (matches(m_pendingRequests[front]))
            return m_pendingRequests.begin() + qsizetype(front);
        --back;
        if (matches(m_pendingRequests[back]))
            return m_pendingRequests.begin() + qsizetype(back);
        ++front;
    }
    return m_pendingRequests.end();
}

void CActivityDispatcher::onRequestQueuedForResending(uint requestId)
{
    const auto found = findSent(requestId);
    if (found == m_pendingRequests.end() || found->withResender)
        return;
    // The resend policy sends it again on its own schedule; its slot goes to
    // the work behind it meanwhile.
    found->withResender = true;
    --m_sentCount;
    logInfo(QStringLiteral("Activity request %1 (activity id: %2) waits to be sent again; %3 requests are in flight")
                .arg(requestId)
                .arg(found->activity.id)
                .arg(m_sentCount));
    resendQueued();
}

void CActivityDispatcher::onRequestDropped(uint requestId)
{
    const auto found = findSent(requestId);
    if (found == m_pendingRequests.end())
        return;
    // A newer request of the activity took its place, or the user signed out.
    eraseIf([requestId](const Entry& e) { return !e.isQueued && e.requestId == requestId; });
    resendQueued();
}

void CActivityDispatcher::onServerRequestFinished(uint requestId, std::shared_ptr<const SApiRequestResult> result)
{
    if (!result || (result->requestType != CreateActivity && result->requestType != UpdateActivityTrackingData))
        return;
    const auto createResult = std::dynamic_pointer_cast<const SCreateActivityResult>(result);
    const auto found = findSent(requestId);
    if (found == m_pendingRequests.end()) {
        if (createResult && createResult->isManual)
            return;
        QString text = QStringLiteral("Received phantom %1 activity request with id %2, success: %3, response code: %4")
                           .arg(result->requestType == CreateActivity ? QStringLiteral("create") : QStringLiteral("update"))
                           .arg(result->requestId)
                           .arg(result->success ? QStringLiteral("YES") : QStringLiteral("NO"))
                           .arg(result->responseCode);
        if (createResult)
            text += QStringLiteral(", apiId: %1, existingId: %2").arg(createResult->apiId).arg(createResult->existingId);
        logWarning(text);
        return;
    }
    const Entry entry = *found;
    m_pendingRequests.erase(found);
    if (--m_entriesPerActivity[entry.activity.id] <= 0)
        m_entriesPerActivity.remove(entry.activity.id);
    m_sentCount -= entry.holdsSlot() ? 1 : 0;

    // An HTTP answer shows the server is there again: failures held back may go.
    if (result->responseCode != 0 && m_heldCount > 0)
        releaseHeldFailures();

    const ActivityId id = entry.activity.id;
    if (result->success) {
        m_deps.get<CAbstractActivityStorage>()->setLastSynced(m_email, id, entry.syncTime);
        if (result->requestType == UpdateActivityTrackingData || !createResult) {
            logInfo(QStringLiteral("Activity update request successful (id: %1, request id: %2, type: %3)")
                        .arg(id)
                        .arg(requestId)
                        .arg(int(entry.type)));
        } else {
            logInfo(QStringLiteral("Received API id %1 for activity %2, request id: %3")
                        .arg(createResult->apiId)
                        .arg(id)
                        .arg(requestId));
            if (createResult->apiId != 0)
                applyApiId(entry, createResult->apiId);
        }
        emit activitySynced(id, qulonglong(entry.syncTime));
    } else {
        handleFailure(entry, *result);
    }
    resendQueued();
}

void CActivityDispatcher::handleFailure(const Entry& entry, const SApiRequestResult& result)
{
    const ActivityId id = entry.activity.id;
    const bool isCreate = entry.type == CreateActivity;
    const int status = result.responseCode;
    if (status == 0) {
        logInfo(QStringLiteral("Request with id %1 failed (activity id: %2), retrying").arg(result.requestId).arg(id));
        Entry retry = entry;
        if (retry.activity.activity.offlineType == PN::Api::OnlineActivity)
            retry.activity.activity.offlineType = PN::Api::OfflineActivity;
        // Kept queued instead of sent at once: the resend policy already
        // declined this request, and a refused connection fails instantly.
        retry.isQueued = true;
        retry.heldAfterFailure = true;
        ++m_heldCount;
        enqueue(retry);
        return;
    }
    if (status == 422 && !isCreate) {
        logInfo(QStringLiteral("Update activity request %1, activity id %2 was unprocessable (response code 422)")
                    .arg(result.requestId)
                    .arg(id));
        return;
    }
    if (status == 422) {
        const auto* created = dynamic_cast<const SCreateActivityResult*>(&result);
        const int existingId = created ? created->existingId : 0;
        logInfo(QStringLiteral("Create activity request %1, activity id %2 was unprocessable (response code 422), "
                               "existing id: %3")
                    .arg(result.requestId)
                    .arg(id)
                    .arg(existingId));
        if (existingId == 0) {
            emit activityUnprocessable(id, entry.activity.activity);
            removeEntriesOf(id);
            return;
        }
        logInfo(QStringLiteral("Duplicate activity detected, rerouting to API id: %1").arg(existingId));
        applyApiId(entry, existingId);
        emit activitySynced(id, qulonglong(entry.syncTime));
        return;
    }
    if (status == 404 && !isCreate) {
        logInfo(QStringLiteral("Update activity request %1 failed with HTTP code 404: activity id %2 deleted (API id %3)")
                    .arg(result.requestId)
                    .arg(id)
                    .arg(entry.activity.activity.apiId));
        emit activityUnprocessable(id, entry.activity.activity);
        removeEntriesOf(id);
        return;
    }
    if (status == 404) {
        const PN::Api::ProjectId projectId = entry.activity.activity.projectId;
        logInfo(QStringLiteral("Create activity request %1, activity id %2, failed with HTTP code 404: deleting project %3")
                    .arg(result.requestId)
                    .arg(id)
                    .arg(projectId));
        // The project list decides whether the project is really gone; until
        // it has, the project's creates are not sent again.
        m_heldProjects.insert(projectId);
        emit projectDeleted(projectId);
        removeEntriesOfProject(projectId);
        return;
    }
    logWarning(QStringLiteral("%1 activity request %2 failed with HTTP code %3, error description: %4, request body: %5")
                   .arg(isCreate ? QStringLiteral("Create") : QStringLiteral("Update"))
                   .arg(result.requestId)
                   .arg(status)
                   .arg(result.errorDescription, bodyForLog(result.replyData)));
}

void CActivityDispatcher::finishRemainingRequests()
{
    const auto anySent = [this] {
        return std::any_of(m_pendingRequests.begin(), m_pendingRequests.end(), [](const Entry& e) { return !e.isQueued; });
    };
    if (anySent()) {
        // Wakes on each answer of the communicator (handled by this object's
        // own slots first: they were connected earlier) or at the time-out.
        QEventLoop loop;
        const auto quitWhenNoneSent = [&loop, &anySent] {
            if (!anySent())
                loop.quit();
        };
        CAbstractApiServerCommunicator* const communicator = m_deps.get<CAbstractApiServerCommunicator>().get();
        connect(communicator, &CAbstractApiServerCommunicator::requestFinished, &loop, quitWhenNoneSent);
        connect(communicator, &CAbstractApiServerCommunicator::requestQueuedForResending, &loop, quitWhenNoneSent);
        connect(communicator, &CAbstractApiServerCommunicator::requestDropped, &loop, quitWhenNoneSent);
        connect(m_deps.get<CUser>().get(), &CAbstractUserSession::signedOff, &loop, quitWhenNoneSent);
        // Precise: a coarse timer may end the wait up to 5 % early.
        QTimer::singleShot(m_finishTimeoutMs, Qt::PreciseTimer, &loop, &QEventLoop::quit);
        loop.exec();
    }
    logInfo(anySent() ? "Some sent requests remained unconfirmed, but the time is out"
                      : "No pending request(s) remaining");
}

void CActivityDispatcher::logEntry(const Entry& entry)
{
    const PN::Api::SActivity& a = entry.activity.activity;
    const qint64 synced = entry.activity.lastSynced.toMSecsSinceEpoch();
    // Shown in local time, as the log's own stamps are.
    const auto shown = [](const QDateTime& time) { return time.toLocalTime().toString(Qt::TextDate); };
    logInfo(QStringLiteral("%1 %2 activity request (id: %3), activity id: %4, [%5 - %6], activity API id: %7, "
                           "description: \"%8\", last changed: %9, last synced: %10, offline: %11, keys: %12, "
                           "clicks: %13")
                .arg(entry.isQueued ? QStringLiteral("Queued") : QStringLiteral("Sent"),
                     entry.type == CreateActivity ? QStringLiteral("create") : QStringLiteral("update"))
                .arg(entry.requestId)
                .arg(entry.activity.id)
                .arg(shown(a.startTime), shown(a.endTime))
                .arg(a.apiId)
                .arg(a.description, shown(entry.activity.lastChanged),
                     synced == 0 ? QStringLiteral("never") : shown(entry.activity.lastSynced))
                .arg(a.offlineType)
                .arg(a.keyboardHits)
                .arg(a.mouseClicks));
}

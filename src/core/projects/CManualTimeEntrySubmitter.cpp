/*
 * Turns manual time entries into create-activity requests and sends them one at a time.
 * m_requestId is the id of the request in flight, or 0 when a new one may go out, and m_sentEntry
 * is the entry belonging to it. addEntry sends at once or appends to m_queue; an answer or the
 * server becoming available takes the next one from the front. A request that cannot be sent goes
 * through the same answer path as a failed one, so the queue keeps moving.
 */
#include "core/projects/CManualTimeEntrySubmitter.h"

#include "core/logging/Log.h"
#include "core/server/CAbstractApiServerCommunicator.h"
#include "core/server/CCreateActivityRequest.h"
#include "core/server/availability/CAbstractApiServerAvailabilityChecker.h"
#include "core/user/CUser.h"

#include <QMetaObject>

using PN::Common::SManualTimeEntry;
using namespace PN::Server::Request;

namespace {

constexpr uint kRequestTimeoutMs = 40000;

PN::Api::SActivity activityOf(const SManualTimeEntry& entry)
{
    PN::Api::SActivity activity;
    activity.apiId = 0;
    activity.projectId = entry.projectId;
    activity.description = entry.description;
    activity.startTime = entry.startTime;
    activity.offlineType = 1;
    // Entries are in minutes and activities in seconds: 90 minutes become 5400.
    activity.seconds = entry.minutes * 60;
    activity.keyboardHits = 0;
    activity.mouseClicks = 0;
    activity.isRandomized = false;
    activity.active = true;
    return activity;
}

QString entryText(uint requestId, const SManualTimeEntry& entry)
{
    return QStringLiteral("id: %1, project id: %2, minutes: %3, start: %4")
        .arg(requestId)
        .arg(entry.projectId)
        .arg(entry.minutes)
        .arg(entry.startTime.toString(Qt::ISODate));
}

} // namespace

CManualTimeEntrySubmitter::CManualTimeEntrySubmitter(const Deps& deps) : m_deps(deps)
{
    // Registered by name so that the entry type can be passed through queued signal connections.
    qRegisterMetaType<SManualTimeEntry>("PN::Common::SManualTimeEntry");
    connect(m_deps.get<CAbstractApiServerCommunicator>().get(), &CAbstractApiServerCommunicator::requestFinished,
            this, &CManualTimeEntrySubmitter::onServerRequestFinished);
    connect(m_deps.get<CUser>().get(), &CUser::signedOff, this, &CManualTimeEntrySubmitter::onSignedOff);
    connect(m_deps.get<CAbstractApiServerAvailabilityChecker>().get(),
            &CAbstractApiServerAvailabilityChecker::availabilityChanged, this,
            &CManualTimeEntrySubmitter::onAvailabilityChanged);
}

CManualTimeEntrySubmitter::~CManualTimeEntrySubmitter()
{
    for (const QueuedRequest& queued : m_queue)
        logWarning(QStringLiteral("Manual time entry request still queued at quit, not sent (%1)")
                       .arg(entryText(queued.first->requestId(), queued.second)));
}

bool CManualTimeEntrySubmitter::isAddingInProgress() const { return m_addingInProgress; }

void CManualTimeEntrySubmitter::addEntry(SManualTimeEntry entry)
{
    auto request = std::make_unique<CCreateActivityRequest>(activityOf(entry));
    const uint id = request->requestId();
    // Checked before the progress flag is touched: an entry that waits for the server does not
    // count as being added.
    if (!m_deps.get<CAbstractApiServerAvailabilityChecker>()->isAvailable()) {
        logInfo(QStringLiteral("Server unavailable, queuing manual time entry request (id: %1)").arg(id));
        m_queue.emplace_back(std::move(request), entry);
        return;
    }
    setAddingInProgress(true);
    if (m_requestId != 0) {
        // The answer of the request in flight is matched by its id: a second
        // request must wait rather than take that id over.
        logInfo(QStringLiteral("Manual time entry request in progress, queuing manual time entry request (id: %1)")
                    .arg(id));
        m_queue.emplace_back(std::move(request), entry);
        return;
    }
    logInfo(QStringLiteral("Adding manual time entry (request id: %1)").arg(id));
    m_sentEntry = entry;
    send(std::move(request));
}

void CManualTimeEntrySubmitter::sendNextQueuedRequest()
{
    // Called after each answer to a create request and whenever the server becomes available, so
    // it must do nothing while a request is in flight or the server is away.
    if (!m_deps.get<CAbstractApiServerAvailabilityChecker>()->isAvailable() || m_requestId != 0)
        return;
    if (m_queue.empty())
        return;
    QueuedRequest next = std::move(m_queue.front());
    m_queue.pop_front();
    logInfo(QStringLiteral("Sending queued manual time entry request (id: %1)").arg(next.first->requestId()));
    m_sentEntry = next.second;
    send(std::move(next.first));
}

// The caller must have set m_sentEntry. The communicator takes over the request through release,
// so the id is read beforehand.
void CManualTimeEntrySubmitter::send(std::unique_ptr<CCreateActivityRequest> request)
{
    const uint id = request->requestId();
    // Set before sending, so that an answer arriving during sendRequest is already recognised.
    m_requestId = id;
    if (m_deps.get<CAbstractApiServerCommunicator>()->sendRequest(request.release(), kRequestTimeoutMs) != 0)
        return;
    auto failed = std::make_shared<SApiRequestResult>(CreateActivity);
    failed->requestId = id;
    failed->errorDescription = QStringLiteral("The request could not be sent");
    // Queued, so that the caller finishes before the failure is handled. If a sign-off comes in
    // between, m_requestId is 0 and the failure is ignored.
    QMetaObject::invokeMethod(
        this, [this, id, failed] { onServerRequestFinished(id, failed); }, Qt::QueuedConnection);
}

void CManualTimeEntrySubmitter::onServerRequestFinished(uint requestId, std::shared_ptr<const SApiRequestResult> result)
{
    // The communicator also reports requests of others; only the one in flight here passes.
    if (requestId == 0 || requestId != m_requestId)
        return;
    // Freed before the signals below: a slot that calls addEntry can then send directly, and
    // sendNextQueuedRequest sees the new id and leaves the queue alone.
    m_requestId = 0;
    if (result->requestType != CreateActivity)
        return;
    setAddingInProgress(false);
    if (result->success) {
        // The API id serves the log only; with another result type 0 is logged and the entry still
        // counts as added.
        const auto* created = dynamic_cast<const SCreateActivityResult*>(result.get());
        logInfo(QStringLiteral("Manual time entry successfully added (request id: %1, API id: %2)")
                    .arg(requestId)
                    .arg(created ? created->apiId : 0));
        emit manualTimeEntryAdded(m_sentEntry);
    } else {
        logWarning(QStringLiteral("Failed to add manual time entry (request id: %1)").arg(requestId));
        emit manualTimeEntrySubmittingFailed();
    }
    sendNextQueuedRequest();
}

void CManualTimeEntrySubmitter::onAvailabilityChanged(bool available)
{
    if (available)
        sendNextQueuedRequest();
}

void CManualTimeEntrySubmitter::onSignedOff()
{
    // An answer that arrives after the sign-off no longer matches and is neither reported nor
    // followed by another send.
    m_requestId = 0;
    for (const QueuedRequest& queued : m_queue)
        logWarning(QStringLiteral("Dropping queued manual time entry request at sign-off (%1)")
                       .arg(entryText(queued.first->requestId(), queued.second)));
    m_queue.clear();
    if (m_addingInProgress) {
        m_addingInProgress = false;
        emit manualTimeEntryAddingInProgressChanged(false);
    }
}

void CManualTimeEntrySubmitter::setAddingInProgress(bool inProgress)
{
    m_addingInProgress = inProgress;
    emit manualTimeEntryAddingInProgressChanged(inProgress);
}

/*
 * Decides for each reported result whether the request lives on for another attempt. processResult
 * filters by type, lets a success wake the other waiting requests, clears out superseded ones and
 * passes the result to the request's own resender. m_resenders, keyed by request address, is the
 * state all of this shares, and dropping an entry also deletes a request that its resender still
 * owns. The returned bool settles ownership: true leaves the request with its resender, false
 * leaves it to the communicator to delete.
 */
#include "core/server/resending/CHttpCodeRequestResendPolicy.h"

#include "core/logging/Log.h"
#include "core/server/CAbstractApiRequest.h"
#include "core/server/CUpdateActivityTrackingDataRequest.h"
#include "core/server/availability/CAbstractApiServerAvailabilityChecker.h"
#include "core/server/resending/CApiRequestResender.h"
#include "core/server/resending/RequestResendDelays.h"
#include "core/user/CAbstractUserSession.h"

#include <algorithm>

using namespace PN::Server::Request;

// An empty delaysMs is swapped for the standard table, which keeps the resender's rule that its
// table is not empty. The user and the checker are held weakly, so the policy does not prolong
// their lives.
CHttpCodeRequestResendPolicy::CHttpCodeRequestResendPolicy(
    const std::shared_ptr<CAbstractUserSession>& user,
    const std::shared_ptr<CAbstractApiServerAvailabilityChecker>& availabilityChecker, const QList<int>& delaysMs)
    : m_user(user)
    , m_availabilityChecker(availabilityChecker)
    , m_delaysMs(delaysMs.isEmpty() ? PN::Server::defaultResendDelaysMs() : delaysMs)
{
    if (user) {
        QObject::connect(user.get(), &CAbstractUserSession::authenticatedChanged, &m_context, [this](bool authenticated) {
            // Signed out: no waiting request is sent again (each is deleted with its resender).
            if (!authenticated)
                m_resenders.clear();
        });
    }
}

CHttpCodeRequestResendPolicy::~CHttpCodeRequestResendPolicy()
{
    // Waiting requests go with their resenders; the connections end with m_context.
    m_resenders.clear();
}

const CApiRequestResender* CHttpCodeRequestResendPolicy::resenderFor(const CAbstractApiRequest* request) const
{
    // The cast only fits the hash's key type; the lookup compares addresses and does not touch the
    // request.
    const auto it = m_resenders.constFind(const_cast<CAbstractApiRequest*>(request));
    return it == m_resenders.constEnd() ? nullptr : it->get();
}

bool CHttpCodeRequestResendPolicy::processResult(CAbstractApiRequest* request, const SApiRequestResult* result,
                                                 CAbstractApiServerCommunicator* communicator)
{
    if (!request || !result)
        return false;
    // Other request types end here, before any resender is woken, replaced or created.
    const RequestType type = request->type();
    if (type != CreateActivity && type != UpdateActivityTrackingData && type != CreateImage && type != Settings)
        return false;

    if (result->success)
        resendWaitingSoon(request);

    // Stays 0 unless superseded resenders are removed. With the standard table, a settings request
    // that replaces one at position 3 first waits 600 s instead of 5 s.
    int attemptIndex = 0;
    if (!applySupersedingRules(request, &attemptIndex)) {
        // The communicator deletes the request now: no resender may keep it.
        removeResender(request, nullptr);
        return false;
    }

    // An entry found here belongs to a request that was already resent; reusing it lets the
    // back-off continue. The local shared_ptr also keeps the resender alive until the return, even
    // after its entry is removed below.
    std::shared_ptr<CApiRequestResender> resender = m_resenders.value(request);
    if (resender && resender->request() != request) {
        // A resender left behind by a released request at the same address.
        m_resenders.remove(request);
        resender.reset();
    }
    if (!resender) {
        resender = std::make_shared<CApiRequestResender>(request, communicator, m_user, m_availabilityChecker,
                                                         m_delaysMs, attemptIndex);
        // Queued, because removeLostResenders may destroy the very resender that is emitting the
        // signal.
        QObject::connect(resender.get(), &CApiRequestResender::requestLost, &m_context,
                         [this] { removeLostResenders(); }, Qt::QueuedConnection);
        m_resenders.insert(request, resender);
    }

    resender->process(result);
    const bool scheduled = resender->isResendScheduled();
    if (!scheduled)
        m_resenders.remove(request);
    return scheduled;
}

bool CHttpCodeRequestResendPolicy::applySupersedingRules(CAbstractApiRequest* request, int* attemptIndex)
{
    switch (request->type()) {
    case Settings: {
        // Only the newest settings request is retried; it carries on the
        // back-off of the ones it replaces.
        QList<CAbstractApiRequest*> superseded;
        // Keys are collected first, since removing entries would invalidate the iterators. The
        // request's own entry is taken too, so after a repeated failure a fresh resender continues
        // from the position the old one had reached.
        for (auto it = m_resenders.cbegin(); it != m_resenders.cend(); ++it) {
            const CAbstractApiRequest* pending = it.value()->request();
            if (it.key() == request || !pending || pending->type() == Settings)
                superseded.append(it.key());
        }
        for (CAbstractApiRequest* old : std::as_const(superseded))
            removeResender(old, attemptIndex);
        return true;
    }
    case UpdateActivityTrackingData: {
        const auto* update = qobject_cast<const CUpdateActivityTrackingDataRequest*>(request);
        if (!update)
            return false;
        // An update of the end time alone is kept without being compared with the pending ones,
        // and it replaces none of them.
        if (update->endTimeOnly())
            return true;
        const int apiId = update->activity().apiId;
        // Zero counts as no id. Without this check, updates of unrelated activities would match
        // each other below.
        if (apiId == 0) {
            logWarning(QStringLiteral("Update request %1 has no API id!").arg(request->requestId()));
            return false;
        }
        // Pending updates of the same activity, examined latest end time first:
        // one that ends later than this request keeps its place and this one
        // is dropped; otherwise this request replaces them all.
        const QDateTime endTime = update->activity().endTime;
        QList<CAbstractApiRequest*> sameActivity;
        for (auto it = m_resenders.cbegin(); it != m_resenders.cend(); ++it) {
            const auto* other = qobject_cast<const CUpdateActivityTrackingDataRequest*>(it.value()->request());
            if (other && other->activity().apiId == apiId)
                sameActivity.append(it.key());
        }
        // All comparisons come before the first removal, so a dropped request leaves the pending
        // ones untouched. With pending end times 10:00 and 10:30, a request ending 10:15 is
        // dropped, while one ending 10:30 replaces both because a tie does not count as later. The
        // static_cast relies on the qobject_cast in the loop above.
        for (CAbstractApiRequest* key : std::as_const(sameActivity)) {
            const auto* other = static_cast<const CUpdateActivityTrackingDataRequest*>(m_resenders.value(key)->request());
            if (endTime < other->activity().endTime)
                return false;
        }
        for (CAbstractApiRequest* key : std::as_const(sameActivity))
            removeResender(key, attemptIndex);
        return true;
    }
    default:
        return true;
    }
}

void CHttpCodeRequestResendPolicy::resendWaitingSoon(const CAbstractApiRequest* succeeded)
{
    int count = 0;
    // Requests in flight are skipped because isWaiting is false for them. The iteration needs
    // m_resenders to stay unchanged, which the queued requestLost connection helps to ensure.
    for (auto it = m_resenders.cbegin(); it != m_resenders.cend(); ++it) {
        if (it.key() == succeeded || !it.value()->isWaiting())
            continue;
        it.value()->resendSoon();
        ++count;
    }
    if (count > 0)
        logInfo(QStringLiteral("Request %1 went through: %2 waiting request(s) sent again now")
                    .arg(succeeded->requestId())
                    .arg(count));
}

void CHttpCodeRequestResendPolicy::removeResender(CAbstractApiRequest* request, int* attemptIndex)
{
    // take moves the entry into a local, so the position can still be read before the resender is
    // destroyed at the end of the function. Removing resenders at positions 2 and 5 yields 5; a
    // null attemptIndex means the caller does not need it.
    const auto resender = m_resenders.take(request);
    if (resender && attemptIndex)
        *attemptIndex = std::max(*attemptIndex, resender->attemptIndex());
}

void CHttpCodeRequestResendPolicy::removeLostResenders()
{
    // requestLost does not say which request was lost, so the whole table is swept; erase returns
    // the next valid iterator.
    for (auto it = m_resenders.begin(); it != m_resenders.end();) {
        if (!it.value()->request() || !it.value()->isResendScheduled())
            it = m_resenders.erase(it);
        else
            ++it;
    }
}

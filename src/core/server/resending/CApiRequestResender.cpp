#include "core/server/resending/CApiRequestResender.h"

#include "core/logging/Log.h"
#include "core/server/CAbstractApiRequest.h"
#include "core/server/CAbstractApiServerCommunicator.h"
#include "core/server/availability/CAbstractApiServerAvailabilityChecker.h"
#include "core/server/resending/RequestResendDelays.h"
#include "core/user/CAbstractUserSession.h"

using namespace PN::Server::Request;

namespace {

bool isResendableType(RequestType type)
{
    return type == CreateActivity || type == UpdateActivityTrackingData || type == CreateImage || type == Settings;
}

// No HTTP reply at all, or a server-side failure that may pass.
bool isResendableCode(int responseCode)
{
    return responseCode == 0 || (responseCode >= 500 && responseCode <= 505);
}

} // namespace

CApiRequestResender::CApiRequestResender(CAbstractApiRequest* request, CAbstractApiServerCommunicator* communicator,
                                         std::weak_ptr<CAbstractUserSession> user,
                                         std::weak_ptr<CAbstractApiServerAvailabilityChecker> availabilityChecker,
                                         const QList<int>& delaysMs, int attemptIndex)
    : m_attemptIndex(0)
    , m_request(request)
    , m_communicator(communicator)
    , m_user(std::move(user))
    , m_availabilityChecker(std::move(availabilityChecker))
    , m_delaysMs(delaysMs.isEmpty() ? PN::Server::defaultResendDelaysMs() : delaysMs)
{
    m_attemptIndex = attemptIndex >= 0 ? attemptIndex % int(m_delaysMs.size()) : 0;
    connect(&m_timer, &QTimer::timeout, this, &CApiRequestResender::resend);
    if (request) {
        // Deleted elsewhere (by the communicator, while in flight): nothing
        // left to resend.
        connect(request, &QObject::destroyed, this, [this] {
            m_timer.stop();
            m_resendScheduled = false;
            m_ownsRequest = false;
            emit requestLost();
        });
    }
    if (const auto checker = m_availabilityChecker.lock()) {
        connect(checker.get(), &CAbstractApiServerAvailabilityChecker::availabilityChanged, this,
                &CApiRequestResender::onApiServerAvailabilityChanged);
    }
}

CApiRequestResender::~CApiRequestResender()
{
    m_timer.stop();
    // A request waiting here will never be sent again; one in flight is the
    // communicator's to delete once its reply is handled.
    if (m_ownsRequest && m_request) {
        disconnect(m_request.data(), nullptr, this, nullptr);
        delete m_request.data();
    }
}

bool CApiRequestResender::isResendScheduled() const
{
    return m_resendScheduled;
}

void CApiRequestResender::process(const SApiRequestResult* result)
{
    m_resendScheduled = false;
    m_timer.stop();
    if (result && m_request && isUserAuthenticated() && isResendableType(result->requestType)
        && isResendableCode(result->responseCode)) {
        scheduleResend();
    }
    // The caller gives the request up exactly when a resend is scheduled.
    m_ownsRequest = m_resendScheduled;
    if (m_resendScheduled)
        logInfo(QStringLiteral("API request scheduled for resend (request id: %1)").arg(m_request->requestId()));
}

void CApiRequestResender::resend()
{
    if (!m_request) {
        m_timer.stop();
        m_resendScheduled = false;
        emit requestLost();
        return;
    }
    const auto checker = m_availabilityChecker.lock();
    if (!checker || !checker->isAvailable() || !m_communicator) {
        scheduleResend();
        return;
    }
    m_timer.stop();
    // From here the communicator owns the request until its reply is handled.
    m_ownsRequest = false;
    if (m_communicator->sendRequest(m_request, PN::Server::kResendTimeoutMs) == 0) {
        // Nothing was sent. The communicator releases such a request (and the
        // destroyed handler announces it); one it left alive is ours to free.
        m_resendScheduled = false;
        if (m_request) {
            m_ownsRequest = true;
            emit requestLost();
        }
    }
}

void CApiRequestResender::resendSoon()
{
    if (!m_timer.isActive())
        return;
    m_attemptIndex = 0;
    // From the event loop: the caller is in the middle of handling a reply.
    m_timer.start(0);
}

void CApiRequestResender::onApiServerAvailabilityChanged(bool available)
{
    if (!available)
        return;
    m_attemptIndex = 0;
    if (isUserAuthenticated() && m_timer.isActive())
        resend();
}

bool CApiRequestResender::isUserAuthenticated() const
{
    const auto user = m_user.lock();
    return user && user->isAuthenticated();
}

void CApiRequestResender::scheduleResend()
{
    m_timer.start(m_delaysMs.at(m_attemptIndex));
    m_resendScheduled = true;
    m_attemptIndex = (m_attemptIndex + 1) % int(m_delaysMs.size());
}

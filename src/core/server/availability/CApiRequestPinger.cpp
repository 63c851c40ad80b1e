/*
 * Derives the server's availability from the Internet detector's connection state and the outcome
 * of its own pings. A connection change starts or stops the timer, and a timeout sends a ping. The
 * result comes back through the communicator's requestFinished signal, where m_pingRequestId tells
 * it from other traffic. m_state is written only in setAvailable, which also announces the change.
 */
#include "core/server/availability/CApiRequestPinger.h"

#include "core/logging/Log.h"
#include "core/server/CAbstractApiServerCommunicator.h"
#include "core/server/CPingRequest.h"
#include "core/server/availability/CAbstractInternetDetector.h"

// Keep pingTimeoutMs below pingIntervalMs, as the defaults (10000 and 30000) are: only one ping id
// is remembered, so a later ping would displace one still waiting.
CApiRequestPinger::CApiRequestPinger(const Deps& deps, int pingIntervalMs, uint pingTimeoutMs, bool firstPingAtOnce)
    : m_internetDetector(deps.get<CAbstractInternetDetector>())
    , m_communicator(deps.get<CAbstractApiServerCommunicator>())
    , m_pingTimeoutMs(pingTimeoutMs)
{
    m_pingTimer.setInterval(pingIntervalMs);
    connect(&m_pingTimer, &QTimer::timeout, this, &CApiRequestPinger::ping);
    connect(m_communicator.get(), &CAbstractApiServerCommunicator::requestFinished, this,
            &CApiRequestPinger::onServerRequestFinished);
    connect(m_internetDetector.get(), &CAbstractInternetDetector::connectionStateChanged, this,
            &CApiRequestPinger::onConnectionStateChanged);

    if (m_internetDetector->isConnected()) {
        if (firstPingAtOnce)
            start();
    } else {
        // Announced once the event loop runs, when the listeners are connected.
        QTimer::singleShot(0, this, [this] { setAvailable(false); });
    }
}

CApiRequestPinger::~CApiRequestPinger()
{
    m_pingTimer.stop();
}

bool CApiRequestPinger::isAvailable() const
{
    // kUnknown counts as available while connected, so requests need not wait for the first ping.
    // The detector is asked too, because its signal may reach m_state later than its own flag
    // changes.
    return m_internetDetector->isConnected() && m_state != kUnavailable;
}

void CApiRequestPinger::setAvailable(bool available)
{
    const EState state = available ? kAvailable : kUnavailable;
    // From kUnknown either value is a change, so the first result is announced even when it is
    // "available".
    if (state == m_state)
        return;
    m_state = state;
    logInfo(QStringLiteral("Application is %1").arg(available ? QStringLiteral("online") : QStringLiteral("offline")));
    emit availabilityChanged(available);
}

void CApiRequestPinger::start()
{
    m_pingTimer.start();
    m_pingRequestId = 0;
    ping();
}

void CApiRequestPinger::stop()
{
    m_pingTimer.stop();
    // A ping still in flight no longer matches, and with the timer stopped its late success
    // changes nothing.
    m_pingRequestId = 0;
    setAvailable(false);
}

void CApiRequestPinger::ping()
{
    if (!m_internetDetector->isConnected())
        return;
    // The communicator owns the request from here on.
    m_pingRequestId = m_communicator->sendRequest(new CPingRequest, m_pingTimeoutMs);
}

void CApiRequestPinger::onServerRequestFinished(uint requestId,
                                                std::shared_ptr<const PN::Server::Request::SApiRequestResult> result)
{
    if (!result)
        return;
    // Zero means no ping is awaited. Of the results arriving here, only the awaited ping's sets
    // the state.
    if (requestId != 0 && requestId == m_pingRequestId) {
        m_pingRequestId = 0;
        // Must be read before setAvailable overwrites m_state.
        const bool wasUnavailable = m_state == kUnavailable;
        setAvailable(result->success);
        // Why the server is out of reach, once per change to offline.
        if (!result->success && !wasUnavailable) {
            const QString reason = result->responseCode == 0
                ? result->errorDescription
                : QStringLiteral("%1 (HTTP %2)").arg(result->errorDescription).arg(result->responseCode);
            logInfo(QStringLiteral("The server did not answer the ping: %1").arg(reason));
        }
        return;
    }
    // Any other answer from the server shows it is there: no need to ping
    // until a full interval has passed.
    if (result->success && m_pingTimer.isActive())
        m_pingTimer.start();
}

void CApiRequestPinger::onConnectionStateChanged(bool connected)
{
    if (connected)
        start();
    else
        stop();
}

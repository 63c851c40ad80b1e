#pragma once
#include "core/server/SApiRequestResult.h"
#include "core/server/availability/CAbstractApiServerAvailabilityChecker.h"

#include <QTimer>
#include <di++/di++>
#include <memory>

class CAbstractApiServerCommunicator;
class CAbstractInternetDetector;

// The availability checker: pings the API server while the Internet detector
// reports a connection and combines both answers. A ping leaves at start and
// then one interval after the last successful request of any kind; a failed
// ping makes the server unavailable until a ping succeeds again.
class CApiRequestPinger : public CAbstractApiServerAvailabilityChecker
{
    Q_OBJECT

public:
    using Deps = di::Deps<CAbstractApiServerCommunicator, CAbstractInternetDetector>;

    static constexpr int kPingIntervalMs = 30000;
    static constexpr uint kPingTimeoutMs = 10000;

    // With firstPingAtOnce false and a connection, nothing is sent until
    // start() is called: the start-up does not wait for the network stack.
    explicit CApiRequestPinger(const Deps& deps, int pingIntervalMs = kPingIntervalMs,
                               uint pingTimeoutMs = kPingTimeoutMs, bool firstPingAtOnce = true);
    ~CApiRequestPinger() override;

    bool isAvailable() const override;
    void setAvailable(bool available) override;

    int pingIntervalMs() const { return m_pingTimer.interval(); }
    uint pingTimeoutMs() const { return m_pingTimeoutMs; }
    // True between start() and stop().
    bool isPinging() const { return m_pingTimer.isActive(); }

public slots:
    void start() override;
    void stop() override;

private slots:
    void ping();
    void onServerRequestFinished(uint requestId, std::shared_ptr<const PN::Server::Request::SApiRequestResult> result);
    void onConnectionStateChanged(bool connected);

private:
    enum EState { kUnknown = 0, kAvailable = 1, kUnavailable = 2 };

    std::shared_ptr<CAbstractInternetDetector> m_internetDetector;
    std::shared_ptr<CAbstractApiServerCommunicator> m_communicator;
    EState m_state = kUnknown;
    QTimer m_pingTimer;
    uint m_pingTimeoutMs;
    uint m_pingRequestId = 0;
};

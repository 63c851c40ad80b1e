#pragma once
#include "core/server/CAbstractApiRequest.h"
#include "core/server/SApiRequestResult.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <memory>

class CAbstractApiServerCommunicator;
class CAbstractApiServerAvailabilityChecker;
class CAbstractUserSession;

// Waits along a table of delays and sends one failed request again through the
// communicator while the server is available and the user signed in. Keeps
// trying as long as the request fails in a resendable way.
//
// The request belongs to the resender while a resend waits (deleted with the
// resender) and to the communicator while it is in flight.
class CApiRequestResender : public QObject
{
    Q_OBJECT

public:
    // delaysMs must not be empty; attemptIndex is the position of the first delay.
    CApiRequestResender(CAbstractApiRequest* request, CAbstractApiServerCommunicator* communicator,
                        std::weak_ptr<CAbstractUserSession> user,
                        std::weak_ptr<CAbstractApiServerAvailabilityChecker> availabilityChecker,
                        const QList<int>& delaysMs, int attemptIndex = 0);
    ~CApiRequestResender() override;

    bool isResendScheduled() const;
    // Position in the delay table of the next wait.
    int attemptIndex() const { return m_attemptIndex; }
    // True while a wait is running (not while the request is in flight).
    bool isWaiting() const { return m_timer.isActive(); }
    // The current wait in milliseconds.
    int waitMs() const { return m_timer.interval(); }
    // Null once the communicator released the request (it could not be sent).
    CAbstractApiRequest* request() const { return m_request; }

    // Cuts a running wait short and starts the delay table over: another
    // request has just gone through.
    void resendSoon();

public slots:
    void process(const PN::Server::Request::SApiRequestResult* result);

signals:
    // The request was handed to the communicator, which could not send it and released it.
    void requestLost();

private slots:
    void resend();
    void onApiServerAvailabilityChanged(bool available);

private:
    bool isUserAuthenticated() const;
    void scheduleResend();

    bool m_resendScheduled = false;
    int m_attemptIndex;
    QPointer<CAbstractApiRequest> m_request;
    bool m_ownsRequest = false;
    QPointer<CAbstractApiServerCommunicator> m_communicator;
    QTimer m_timer;
    std::weak_ptr<CAbstractUserSession> m_user;
    std::weak_ptr<CAbstractApiServerAvailabilityChecker> m_availabilityChecker;
    QList<int> m_delaysMs;
};

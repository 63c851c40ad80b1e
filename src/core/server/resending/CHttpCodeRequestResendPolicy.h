#pragma once
#include "core/server/CRequestResendPolicy.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <memory>

class CAbstractApiServerAvailabilityChecker;
class CAbstractUserSession;
class CApiRequestResender;

// Resends activities, their updates, images and the settings copy that failed
// without a reply or with a 5xx status, one resender per request object, for
// as long as the user stays signed in. Drops pending resends that a newer
// request of the same kind makes pointless: only the newest settings request is
// retried, and of the full updates of one activity only the latest end time.
// When one of these requests goes through, the waiting ones are sent at once:
// one request's back-off never holds the others once the server answers.
class CHttpCodeRequestResendPolicy : public CRequestResendPolicy
{
public:
    // delaysMs: the waits in milliseconds; empty for the standard table.
    CHttpCodeRequestResendPolicy(const std::shared_ptr<CAbstractUserSession>& user,
                                 const std::shared_ptr<CAbstractApiServerAvailabilityChecker>& availabilityChecker,
                                 const QList<int>& delaysMs = QList<int>());
    ~CHttpCodeRequestResendPolicy() override;

    bool processResult(CAbstractApiRequest* request, const PN::Server::Request::SApiRequestResult* result,
                       CAbstractApiServerCommunicator* communicator) override;

    // Requests with a resender (waiting or in flight).
    int pendingCount() const { return int(m_resenders.size()); }
    const CApiRequestResender* resenderFor(const CAbstractApiRequest* request) const;

private:
    // Removes superseded resenders; false when this request is not to be resent.
    // attemptIndex receives the furthest position reached by a removed resender.
    bool applySupersedingRules(CAbstractApiRequest* request, int* attemptIndex);
    // A resendable request went through: the route works again, so the
    // requests waiting out their back-off go now instead of minutes later.
    void resendWaitingSoon(const CAbstractApiRequest* succeeded);
    void removeResender(CAbstractApiRequest* request, int* attemptIndex);
    void removeLostResenders();

    QHash<CAbstractApiRequest*, std::shared_ptr<CApiRequestResender>> m_resenders;
    std::weak_ptr<CAbstractUserSession> m_user;
    std::weak_ptr<CAbstractApiServerAvailabilityChecker> m_availabilityChecker;
    QList<int> m_delaysMs;
    // Context of the policy's connections, so that they end with it.
    QObject m_context;
};

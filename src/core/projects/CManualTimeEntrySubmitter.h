#pragma once
// Sends each manual time entry as a create-activity request of the manual
// kind. Only one request is in flight; entries added meanwhile, or while the
// server cannot be reached, wait in memory in the order they were added.
// Queued entries belong to the user who added them: a sign-off drops them, so
// that none goes out under the next user's token.
#include "core/projects/CAbstractManualTimeEntrySubmitter.h"
#include "core/server/SApiRequestResult.h"

#include <di++/di++>
#include <deque>
#include <memory>
#include <utility>

class CAbstractApiServerAvailabilityChecker;
class CAbstractApiServerCommunicator;
class CCreateActivityRequest;
class CUser;

class CManualTimeEntrySubmitter : public CAbstractManualTimeEntrySubmitter
{
    Q_OBJECT

public:
    using Deps = di::Deps<CAbstractApiServerCommunicator, CAbstractApiServerAvailabilityChecker, CUser>;

    explicit CManualTimeEntrySubmitter(const Deps& deps);
    // Entries still queued are logged: they are lost with the process.
    ~CManualTimeEntrySubmitter() override;

    bool isAddingInProgress() const override;

public slots:
    void addEntry(PN::Common::SManualTimeEntry entry) override;

private slots:
    void onServerRequestFinished(uint requestId, std::shared_ptr<const PN::Server::Request::SApiRequestResult> result);
    void onAvailabilityChanged(bool available);
    void onSignedOff();

private:
    using QueuedRequest = std::pair<std::unique_ptr<CCreateActivityRequest>, PN::Common::SManualTimeEntry>;

    void sendNextQueuedRequest();
    // Hands the request to the communicator; a request that could not be sent
    // is answered as a failure from the event loop.
    void send(std::unique_ptr<CCreateActivityRequest> request);
    void setAddingInProgress(bool inProgress);

    Deps m_deps;
    bool m_addingInProgress = false;
    uint m_requestId = 0;
    PN::Common::SManualTimeEntry m_sentEntry;
    std::deque<QueuedRequest> m_queue;
};

#pragma once
#include "core/server/CAbstractApiServerCommunicator.h"
#include "core/server/availability/CAbstractApiServerAvailabilityChecker.h"
#include "tracking/activity/CAbstractActivityDispatcher.h"
#include "tracking/activity/CAbstractActivityStorage.h"
#include "tracking/activity/SPendingActivityRequest.h"

#include <di++/di++>

#include <QHash>
#include <QSet>

#include <atomic>
#include <deque>
#include <memory>

class CUser;

// Keeps one pending entry per request waiting or under way, so that a state
// already under way is not sent twice and at most 8 requests are open.
class CActivityDispatcher : public CAbstractActivityDispatcher
{
    Q_OBJECT

public:
    using Deps = di::Deps<CUser, CAbstractActivityStorage, CAbstractApiServerCommunicator,
                          CAbstractApiServerAvailabilityChecker>;

    static constexpr int MaxInFlight = 8;

    explicit CActivityDispatcher(Deps deps);

    // How long finishRemainingRequests waits at most (3000 ms).
    void setFinishTimeout(int msecs) { m_finishTimeoutMs = msecs; }

public slots:
    void finishRemainingRequests() override;
    void init() override;
    void clear() override;
    void sync() override;
    void releaseHeldProjects() override;

private slots:
    void onServerRequestFinished(uint requestId, std::shared_ptr<const PN::Server::Request::SApiRequestResult> result);
    void onRequestQueuedForResending(uint requestId);
    void onRequestDropped(uint requestId);

private:
    using Entry = SPendingActivityRequest;

    void onAvailabilityChanged(bool available);
    void releaseHeldFailures();
    void sendCreate(Entry entry);
    void sendUpdate(Entry entry);
    // isElement: entry is an element of the pending list.
    void dispatch(Entry& entry, bool isElement);
    void enqueue(const Entry& entry);
    // List changes that keep the id index and the sent count right.
    void assign(Entry& target, const Entry& source);
    void insertFront(const Entry& entry);
    void pushBack(const Entry& entry);
    template <typename Predicate>
    void eraseIf(Predicate predicate);
    bool hasTooManyInFlight() const;
    void applyApiId(const Entry& entry, PN::Api::ApiActivityId apiId);
    // Sends queued entries as far as the limit allows, creates included, so
    // that a backlog drains without waiting for a sync per eight requests.
    void resendQueued();
    void removeEntriesOf(PN::Api::ActivityId activityId);
    void removeEntriesOfProject(PN::Api::ProjectId projectId);
    Entry* find(PN::Api::ActivityId activityId, PN::Server::Request::RequestType type);
    // The sent entry of this request, or end().
    std::deque<Entry>::iterator findSent(uint requestId);
    void handleFailure(const Entry& entry, const PN::Server::Request::SApiRequestResult& result);
    static void logEntry(const Entry& entry);

    Deps m_deps;
    // Queued entries go to the front, sent ones to the back; a deque keeps
    // both ends cheap for a backlog of thousands.
    std::deque<Entry> m_pendingRequests;
    QHash<PN::Api::ActivityId, int> m_entriesPerActivity;
    // Entries that hold a slot (holdsSlot).
    int m_sentCount = 0;
    // Entries held back after a failure without an answer (an upper bound).
    int m_heldCount = 0;
    bool m_serverAvailable = false;
    QString m_email;
    // The session m_email belongs to.
    quint64 m_emailGeneration = 0;
    // Kept on the user's thread: the current session's e-mail, and
    QString m_sessionEmail;
    // a count that changes whenever the session does (shared with the sends
    // waiting on the user's thread).
    std::shared_ptr<std::atomic<quint64>> m_sessionGeneration = std::make_shared<std::atomic<quint64>>(0);
    // Projects whose creates wait until the project list has been checked.
    QSet<PN::Api::ProjectId> m_heldProjects;
    int m_finishTimeoutMs = 3000;
};

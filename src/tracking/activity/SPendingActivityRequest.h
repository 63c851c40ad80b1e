#pragma once
#include "core/server/RequestTypes.h"
#include "tracking/activity/CAbstractActivityStorage.h"

// One entry of the dispatcher's pending list: a request waiting or under way.
struct SPendingActivityRequest
{
    PN::Server::Request::RequestType type = PN::Server::Request::CreateActivity;
    qint64 syncTime = 0;    // the stamp the server confirms on success
    bool isQueued = true;   // false while its request is sent and unanswered
    uint requestId = 0;     // of the request sent last for this entry
    CAbstractActivityStorage::DbActivity activity;
    // Failed without an answer: not sent again until the next sync, HTTP
    // answer or return of the server, so that a dead connection is no loop.
    bool heldAfterFailure = false;
    // Sent, failed, and now waiting in the communicator's resend policy,
    // which sends it again by itself: under way, but no longer one of the
    // requests in flight that the dispatcher limits.
    bool withResender = false;

    // Counts against the dispatcher's limit of requests in flight.
    bool holdsSlot() const { return !isQueued && !withResender; }

    bool sameActivity(const SPendingActivityRequest& other) const { return activity.id == other.activity.id; }
    bool sameContent(const CAbstractActivityStorage::DbActivity& other) const
    {
        return activity.id == other.id && activity.activity == other.activity;
    }
};

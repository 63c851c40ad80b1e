#pragma once
class CAbstractActivityDispatcher;

namespace PN::Tracking {

// How long the quit waits for the final requests: the dispatcher's own wait
// (3000 ms) and the database work queued before it.
constexpr int kFinalRequestsWaitMs = 5000;

// The shut-down step for activities: logs "Waiting on final requests to
// finish...", has the dispatcher (on its own thread) wait a bounded time for
// the requests under way, runs a local event loop until it is done, then
// logs "All done"; after timeoutMs it logs what was still under way instead.
void waitForFinalActivityRequests(CAbstractActivityDispatcher* dispatcher, int timeoutMs = kFinalRequestsWaitMs);

} // namespace PN::Tracking

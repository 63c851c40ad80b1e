#pragma once
class CAbstractActivityDispatcher;

namespace PN::Tracking {

// The shut-down step for activities: logs "Waiting on final requests to
// finish...", has the dispatcher (on its own thread) wait a bounded time for
// the requests under way, runs a local event loop until it is done, then
// logs "All done".
void waitForFinalActivityRequests(CAbstractActivityDispatcher* dispatcher);

} // namespace PN::Tracking

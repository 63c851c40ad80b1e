#pragma once
#include <functional>

class CAbstractActivityDispatcher;
class QObject;

namespace PN::Tracking {

// How long the final requests are waited for: the dispatcher's own wait
// (3000 ms) and the database work queued before it.
constexpr int kFinalRequestsWaitMs = 5000;

// Why the final requests are waited for: the log lines say which.
enum class EFinalRequestsOccasion { Quit, SignOut };

// The requests under way carry the session's token and the stopped
// activity's end: they get a bounded chance to finish before the program
// quits or the session ends. Logs that it waits, has the dispatcher (on its
// own thread, behind the database work posted before) wait for them, and runs
// finished once on context's thread when that call of the dispatcher's has
// returned or after timeoutMs, whichever comes first; the caller's event loop
// keeps running meanwhile. Each call is a wait of its own: another wait's call
// returning does not end it. Nothing runs when context is destroyed first.
void finishFinalActivityRequests(CAbstractActivityDispatcher* dispatcher, EFinalRequestsOccasion occasion,
                                 QObject* context, std::function<void()> finished,
                                 int timeoutMs = kFinalRequestsWaitMs);

// The shut-down step for activities: the above, at quit, in a local event loop
// that returns once it is over: "Waiting on final requests to finish...",
// then "All done" or, after timeoutMs, what was still under way.
void waitForFinalActivityRequests(CAbstractActivityDispatcher* dispatcher, int timeoutMs = kFinalRequestsWaitMs);

} // namespace PN::Tracking

#pragma once
// The monotonic readings taken when activities began running in this process:
// the one source of "time tracked" for the activity manager, which sets and
// drops them, and for the end written at an abrupt exit, which reads them
// from any thread. A reload of the same user's rows and a session the server
// ends leave them; the end of an activity (a stop, also the one before a
// sign-out the user asks for) and another user's rows drop them.
#include "core/api/SActivity.h"

#include <QtGlobal>

#include <functional>
#include <mutex>
#include <optional>
#include <unordered_map>

class CTrackedTimeAnchors
{
public:
    // Milliseconds of a clock that never jumps.
    using MonotonicClock = std::function<qint64()>;

    static qint64 steadyMsecs();

    explicit CTrackedTimeAnchors(MonotonicClock clock = &CTrackedTimeAnchors::steadyMsecs);

    void setMonotonicClock(MonotonicClock clock);
    // The activity runs from now on.
    void anchor(PN::Api::ActivityId id);
    void forget(PN::Api::ActivityId id);
    void clear();
    bool isAnchored(PN::Api::ActivityId id) const;
    // Milliseconds tracked since the activity was anchored; none when it does
    // not run here.
    std::optional<qint64> trackedMsecs(PN::Api::ActivityId id) const;

private:
    mutable std::mutex m_mutex;
    MonotonicClock m_clock;
    std::unordered_map<PN::Api::ActivityId, qint64> m_since;
};

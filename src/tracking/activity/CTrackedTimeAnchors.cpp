#include "tracking/activity/CTrackedTimeAnchors.h"

#include <chrono>

qint64 CTrackedTimeAnchors::steadyMsecs()
{
    using namespace std::chrono;
    return qint64(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

CTrackedTimeAnchors::CTrackedTimeAnchors(MonotonicClock clock)
    : m_clock(std::move(clock))
{
}

void CTrackedTimeAnchors::setMonotonicClock(MonotonicClock clock)
{
    std::lock_guard lock(m_mutex);
    m_clock = std::move(clock);
}

void CTrackedTimeAnchors::anchor(PN::Api::ActivityId id)
{
    std::lock_guard lock(m_mutex);
    m_since[id] = m_clock();
}

void CTrackedTimeAnchors::forget(PN::Api::ActivityId id)
{
    std::lock_guard lock(m_mutex);
    m_since.erase(id);
}

void CTrackedTimeAnchors::clear()
{
    std::lock_guard lock(m_mutex);
    m_since.clear();
}

bool CTrackedTimeAnchors::isAnchored(PN::Api::ActivityId id) const
{
    std::lock_guard lock(m_mutex);
    return m_since.contains(id);
}

std::optional<qint64> CTrackedTimeAnchors::trackedMsecs(PN::Api::ActivityId id) const
{
    std::lock_guard lock(m_mutex);
    const auto found = m_since.find(id);
    if (found == m_since.end())
        return std::nullopt;
    return qMax<qint64>(0, m_clock() - found->second);
}

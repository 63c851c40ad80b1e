#pragma once
// Work held on other threads (a job of the database thread, tasks of a
// thread pool) until the test releases it or the limit passes.
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace PN::Test {

class CHoldGate
{
public:
    // On the held thread: counts itself in, then waits for the release.
    void hold(std::chrono::milliseconds limit)
    {
        std::unique_lock lock(m_mutex);
        ++m_held;
        m_changed.notify_all();
        if (!m_changed.wait_for(lock, limit, [this] { return m_released; }))
            ++m_lapsed;
    }

    // Whether count threads entered the hold within timeout.
    bool waitUntilHeld(int count, std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [this, count] { return m_held >= count; });
    }

    // Whether a hold gave up at its limit before the release: from then on
    // the held thread ran on, whatever the test saw afterwards.
    bool lapsed()
    {
        std::lock_guard lock(m_mutex);
        return m_lapsed > 0;
    }

    void release()
    {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_held = 0;
    int m_lapsed = 0;
    bool m_released = false;
};

} // namespace PN::Test

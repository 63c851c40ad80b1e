#pragma once
// Keeps the database thread busy, as a vacuum or a long transaction would,
// until the test releases it or the limit passes.
#include "core/database/CAbstractDatabaseManager.h"

#include <QObject>
#include <QTest>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace PN::Test {

// Returns once the database thread served everything posted before and its
// answers reached this thread (loads of a sign-in, for one); false after
// timeoutMs.
inline bool waitForDatabaseThread(CAbstractDatabaseManager& database, int timeoutMs = 20000)
{
    QObject context;
    bool served = false;
    database.runJob(&context, [] {}, [&served] { served = true; });
    return QTest::qWaitFor([&served] { return served; }, timeoutMs);
}

class CDatabaseThreadHold
{
public:
    explicit CDatabaseThreadHold(CAbstractDatabaseManager& database,
                                 std::chrono::milliseconds limit = std::chrono::seconds(20))
    {
        database.runJob(
            &m_context,
            [state = m_state, limit] {
                std::unique_lock lock(state->mutex);
                state->held = true;
                state->changed.notify_all();
                state->changed.wait_for(lock, limit, [&state] { return state->released; });
            },
            [] {});
    }

    ~CDatabaseThreadHold() { release(); }

    // Whether the database thread entered the hold within timeout.
    bool waitUntilHeld(std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        std::unique_lock lock(m_state->mutex);
        return m_state->changed.wait_for(lock, timeout, [this] { return m_state->held; });
    }

    void release()
    {
        std::lock_guard lock(m_state->mutex);
        m_state->released = true;
        m_state->changed.notify_all();
    }

private:
    struct SState
    {
        std::mutex mutex;
        std::condition_variable changed;
        bool held = false;
        bool released = false;
    };

    std::shared_ptr<SState> m_state = std::make_shared<SState>();
    QObject m_context;
};

} // namespace PN::Test

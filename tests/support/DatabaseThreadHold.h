#pragma once
// Keeps the database thread busy, as a vacuum or a long transaction would,
// until the test releases it or the limit passes.
#include "core/database/CAbstractDatabaseManager.h"
#include "support/HoldGate.h"

#include <QObject>
#include <QTest>
#include <QThread>

#include <atomic>
#include <chrono>
#include <memory>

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
            [gate = m_gate, thread = m_thread, limit] {
                thread->store(QThread::currentThread());
                gate->hold(limit);
            },
            [] {});
    }

    ~CDatabaseThreadHold() { release(); }

    // Whether the database thread entered the hold within timeout.
    bool waitUntilHeld(std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        return m_gate->waitUntilHeld(1, timeout);
    }

    // The thread the hold ran on, once it is held; null before.
    QThread* thread() const { return m_thread->load(); }

    // Whether the hold gave up at its limit before the release.
    bool lapsed() { return m_gate->lapsed(); }

    void release() { m_gate->release(); }

private:
    std::shared_ptr<CHoldGate> m_gate = std::make_shared<CHoldGate>();
    std::shared_ptr<std::atomic<QThread*>> m_thread = std::make_shared<std::atomic<QThread*>>(nullptr);
    QObject m_context;
};

} // namespace PN::Test

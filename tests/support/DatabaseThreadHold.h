#pragma once
// Keeps the database thread busy, as a vacuum or a long transaction would,
// until the test releases it or the limit passes.
#include "core/database/CAbstractDatabaseManager.h"
#include "support/HoldGate.h"

#include <QObject>
#include <QTest>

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
        database.runJob(&m_context, [gate = m_gate, limit] { gate->hold(limit); }, [] {});
    }

    ~CDatabaseThreadHold() { release(); }

    // Whether the database thread entered the hold within timeout.
    bool waitUntilHeld(std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        return m_gate->waitUntilHeld(1, timeout);
    }

    void release() { m_gate->release(); }

private:
    std::shared_ptr<CHoldGate> m_gate = std::make_shared<CHoldGate>();
    QObject m_context;
};

} // namespace PN::Test

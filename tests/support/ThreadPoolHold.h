#pragma once
// Every thread of the global pool held, so that work the program hands to the
// pool (the password check of a sign-in) cannot start until the test releases
// it.
#include "support/HoldGate.h"

#include <QThreadPool>

#include <memory>

namespace PN::Test {

class CThreadPoolHold
{
public:
    CThreadPoolHold() : m_threads(QThreadPool::globalInstance()->maxThreadCount())
    {
        for (int i = 0; i < m_threads; ++i)
            QThreadPool::globalInstance()->start([gate = m_gate] { gate->hold(std::chrono::seconds(60)); });
    }
    ~CThreadPoolHold() { m_gate->release(); }

    bool waitUntilHeld() { return m_gate->waitUntilHeld(m_threads, std::chrono::seconds(10)); }

    // Whether a thread let go at the hold's limit before the release.
    bool lapsed() { return m_gate->lapsed(); }

private:
    std::shared_ptr<CHoldGate> m_gate = std::make_shared<CHoldGate>();
    int m_threads = 0;
};

} // namespace PN::Test

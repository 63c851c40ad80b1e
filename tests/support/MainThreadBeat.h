#pragma once
// The main thread as a user sees it: whether it serves events and timers
// while other threads are busy, and (for the benchmarks) the longest time
// between two turns of a 20 ms timer, what a user sees as frozen windows.
#include <QElapsedTimer>
#include <QObject>
#include <QTest>
#include <QTimer>

#include <algorithm>

namespace PN::Test {

// Whether this thread runs a call queued to it and three turns of a timer
// within timeoutMs: nothing the program runs here waits for a held thread.
inline bool servesEventsAndTimers(int timeoutMs = 20000)
{
    QObject context;
    bool called = false;
    QMetaObject::invokeMethod(&context, [&called] { called = true; }, Qt::QueuedConnection);
    int turns = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, &context, [&turns] { ++turns; });
    timer.start(10);
    return QTest::qWaitFor([&] { return called && turns >= 3; }, timeoutMs);
}

class CMainThreadBeat
{
public:
    CMainThreadBeat()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_longestGap = std::max(m_longestGap, m_sinceLast.restart());
        });
        m_sinceLast.start();
        m_timer.start(20);
    }

    qint64 longestGap() const { return std::max(m_longestGap, m_sinceLast.elapsed()); }

private:
    QTimer m_timer;
    QElapsedTimer m_sinceLast;
    qint64 m_longestGap = 0;
};

} // namespace PN::Test

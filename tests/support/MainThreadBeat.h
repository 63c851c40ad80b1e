#pragma once
// The longest time between two turns of a 20 ms timer on the main thread:
// what a user sees as frozen windows.
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

namespace PN::Test {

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

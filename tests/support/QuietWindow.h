#pragma once
// A window in which a signal must not come, for checks that something does
// NOT happen within a time. It ends at once when the signal comes, and lasts
// at least the whole time otherwise (QSignalSpy::wait alone may return a few
// per cent early, as its timer is coarse).
#include <QDeadlineTimer>
#include <QSignalSpy>

#include <algorithm>

namespace PN::Test {

// True when spy received nothing new for ms milliseconds.
inline bool staysQuiet(QSignalSpy& spy, int ms)
{
    const QDeadlineTimer deadline(ms, Qt::PreciseTimer);
    while (!deadline.hasExpired()) {
        if (spy.wait(int(std::max<qint64>(1, deadline.remainingTime()))))
            return false;
    }
    return true;
}

} // namespace PN::Test

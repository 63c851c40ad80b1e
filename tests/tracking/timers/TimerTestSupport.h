#pragma once
// A real settings file for the timers, a recorder of signal arrival times,
// and marks that a timer's moments must come before.
#include "core/settings/CSetting.h"
#include "core/settings/CSettingList.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <memory>

namespace PN::Test {

struct TimerSettings
{
    TimerSettings()
        : list(std::make_shared<CSettingList>(dir.filePath(QStringLiteral("settings.ini"))))
    {
    }
    void set(PN::Core::Settings::Id id, const QVariant& value) { list->setting(id)->setValue(value); }

    QTemporaryDir dir;
    std::shared_ptr<CSettingList> list;
};

// Milliseconds since construction at which each connected signal arrived.
class ArrivalRecorder : public QObject
{
public:
    ArrivalRecorder() { clock.start(); }

    template <typename Sender, typename Signal>
    void watch(Sender* sender, Signal signal, QList<qint64>* into)
    {
        connect(sender, signal, this, [this, into] { into->append(clock.elapsed()); });
    }

    QElapsedTimer clock;
};

// A point in time that a timer's moment must come before, with no figure of
// the machine: a precise single-shot timer of this thread, armed once the
// timer under test has armed its own. A thread serves its overdue timers in
// the order of their due times, so a loaded machine delays the moment and the
// mark alike, and which comes first depends on their schedules alone.
class TimeMark : public QObject
{
public:
    TimeMark()
    {
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            m_passed = true;
            if (m_onPassed)
                m_onPassed();
        });
    }

    void arm(int ms)
    {
        m_passed = false;
        m_timer.start(ms);
    }
    bool passed() const { return m_passed; }
    void onPassed(std::function<void()> then) { m_onPassed = std::move(then); }

private:
    QTimer m_timer;
    bool m_passed = false;
    std::function<void()> m_onPassed;
};

// Follows the intervals of a timer that arms a single-shot moment and the
// interval's end together when an interval starts (the randomized proof
// timer): a mark at each interval's end, armed after the timer's own, so that
// it passes once the timer has started the next interval, and a mark inside
// each interval that its moment must come before.
class IntervalMarks : public QObject
{
public:
    template <typename Sender, typename Signal>
    IntervalMarks(Sender* timer, Signal moment, int intervalMs, int momentBeforeMs, int intervals)
        : m_intervalMs(intervalMs)
        , m_momentBeforeMs(momentBeforeMs)
    {
        connect(timer, moment, this, [this] {
            ++m_moments;
            late.append(m_momentBefore.passed());
        });
        m_end.onPassed([this, intervals] {
            momentsAtEnds.append(m_moments);
            if (momentsAtEnds.size() < intervals)
                start();
        });
    }

    // Right after the timer's start(), and at each interval's end.
    void start()
    {
        m_momentBefore.arm(m_momentBeforeMs);
        m_end.arm(m_intervalMs);
    }

    QList<int> momentsAtEnds;   // the moments so far, at each interval's end
    QList<bool> late;           // for each moment: whether its interval's mark came first

private:
    const int m_intervalMs;
    const int m_momentBeforeMs;
    TimeMark m_momentBefore;
    TimeMark m_end;
    int m_moments = 0;
};

} // namespace PN::Test

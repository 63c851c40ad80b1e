/*
 * Signal handlers and the log override each reduce what they receive to a short string and append
 * it to one list, so signals and log lines interleave there as they arrive. Activity announcements
 * also store the activity by id, for tests that need its contents and not just its place in the
 * order.
 */
#pragma once
// Records, in one list and in the order they happen, the tracking manager's
// signals, the activity manager's announcements and the log lines of
// tracking, so a test can compare whole step orders.
#include "support/LogCapture.h"
#include "tracking/activity/activity_manager/CAbstractActivityManager.h"
#include "tracking/manager/CAbstractTrackingManager.h"

#include <QHash>
#include <QObject>
#include <QStringList>

namespace PN::Test {

class TrackingRecorder : public LogCapture
{
public:
    TrackingRecorder(CAbstractTrackingManager* tracking, CAbstractActivityManager* activities)
    {
        using T = CAbstractTrackingManager;
        connect(tracking, &T::trackingAboutToStart, [this](int id) { add(QStringLiteral("aboutToStart %1").arg(id)); });
        connect(tracking, &T::trackingStarted, [this](int id) { add(QStringLiteral("started %1").arg(id)); });
        connect(tracking, &T::trackingStopped, [this] { add(QStringLiteral("stopped")); });
        connect(tracking, &T::stopRequested, [this] { add(QStringLiteral("stopRequested")); });
        connect(tracking, &T::trackingChanged, [this](bool on, bool suspendResume) {
            // The flags become digits: on without suspendResume reads "changed 1 0".
            add(QStringLiteral("changed %1 %2").arg(int(on)).arg(int(suspendResume)));
        });
        connect(tracking, &T::currentlyTrackedProjectRemoved,
                [this](int id) { add(QStringLiteral("projectRemoved %1").arg(id)); });
        using A = CAbstractActivityManager;
        connect(activities, &A::activityCreated, [this](PN::Api::ActivityId id, const PN::Api::SActivity& activity) {
            last.insert(id, activity);
            // Unlike an update, a creation is recorded without its id; the id is found as a key in
            // last.
            add(QStringLiteral("created"));
        });
        connect(activities, &A::activityUpdated, [this](PN::Api::ActivityId id, const PN::Api::SActivity& activity) {
            last.insert(id, activity);
            add(QStringLiteral("updated %1").arg(id));
        });
    }

    void writeFormatted(QxtLogger::LogLevel level, const QString& message, const QList<QVariant>& parts) override
    {
        LogCapture::writeFormatted(level, message, parts);
        // value(0) gives an invalid QVariant for an empty list, so a message without parts becomes
        // an empty text and is not recorded.
        const QString text = parts.value(0).toString();
        // Only the first part is tested and kept; the match is case-sensitive and includes the
        // space.
        if (text.startsWith(QLatin1String("Tracking ")))
            add(text);
    }

    void add(const QString& event) { events.append(event); }

    QStringList events;
    // The last announced state of each activity.
    QHash<PN::Api::ActivityId, PN::Api::SActivity> last;

private:
    template <typename Sender, typename Signal, typename Slot>
    void connect(Sender* sender, Signal signal, Slot slot)
    {
        QObject::connect(sender, signal, &m_context, slot);
    }
    // Receiver of every connection: its destruction disconnects the lambdas, which hold this.
    // Declared last, it goes before the containers they write to.
    QObject m_context;
};

} // namespace PN::Test

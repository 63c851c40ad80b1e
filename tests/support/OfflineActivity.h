/*
 * Drives the manager's wall and monotonic clocks by hand, so that the activity is created,
 * extended and finished without waiting, then puts the system clocks back.
 */
#pragma once
// One finished activity of the offline project, 45 seconds long, ten minutes ago.
#include "tracking/activity/activity_manager/CActivityManager.h"

#include <QDateTime>

namespace PN::Test {

inline void addOfflineActivity(CActivityManager& activities)
{
    const QDateTime start = QDateTime::currentDateTime().addSecs(-600);
    activities.setClock([start] { return start; });
    activities.setMonotonicClock([] { return qint64(0); });
    const auto id = activities.createActivity(-1, QStringLiteral("Worked on the train"), false);
    // Both clocks advance by the same 45 s (45000 ms) before updateEndTime, so wall time and
    // elapsed time agree.
    activities.setClock([start] { return start.addSecs(45); });
    activities.setMonotonicClock([] { return qint64(45000); });
    activities.updateEndTime(id);
    activities.finishActivity(id);
    activities.setClock(&CActivityManager::systemNow);
    activities.setMonotonicClock(&CActivityManager::systemMonotonicMsecs);
}

} // namespace PN::Test

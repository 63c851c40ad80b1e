#pragma once
// Usage analytics: the launch event once per process, controls the user
// worked, and one "Time Tracked" event per tracked span of an activity (a span
// ends when the activity's description changes or it stops being active).
#include "core/api/SActivity.h"
#include "core/api/SUserInfo.h"
#include "tracking/snapshots/Snapshot.h"
#include "ui/analytics/CAbstractUsageTracker.h"
#include "ui/analytics/CUsageEventSender.h"

#include <QDateTime>
#include <QString>
#include <vector>

class CAbstractActivityManager;
class CAbstractSnapshotManager;
class CUser;

class CUsageTracker : public CAbstractUsageTracker
{
    Q_OBJECT

public:
    using Deps = di::Deps<CUser, CAbstractSettingList, CAbstractNetworkAccessManager,
                          CAbstractApiServerAvailabilityChecker, CAbstractSnapshotManager, CAbstractActivityManager>;

    explicit CUsageTracker(const Deps& deps);

    void trackDesktopClientLaunched() override;
    void trackUiControlInteracted(const char* controlType, const char* title) override;

public slots:
    void onUserChanged(PN::Api::SUserInfo userInfo);
    void onScreenshotsApproved(PN::Api::ActivityId activityId, PN::ImageShooter::Dimensions dimensions);
    void onActivityCreated(PN::Api::ActivityId activityId, PN::Api::SActivity activity);
    void onActivityUpdated(PN::Api::ActivityId activityId, PN::Api::SActivity activity);

private:
    struct SSpan
    {
        PN::Api::ActivityId activityId = 0;
        PN::Api::ProjectId projectId = 0;
        QDateTime spanStart;
        QString description;
        int screenshotCount = 0;
        QString resolutions;
        qint64 keyboardHits = 0;
        qint64 mouseClicks = 0;
    };

    std::optional<int> signedInUserId() const;
    std::vector<SSpan>::iterator findSpan(PN::Api::ActivityId activityId);

    Deps m_deps;
    std::vector<SSpan> m_spans;
    CUsageEventSender m_sender;
};

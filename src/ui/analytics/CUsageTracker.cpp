#include "ui/analytics/CUsageTracker.h"

#include "core/user/CUser.h"
#include "tracking/activity/activity_manager/CAbstractActivityManager.h"
#include "tracking/snapshots/CAbstractSnapshotManager.h"

#include <QJsonObject>
#include <algorithm>

namespace {
bool launchHandled = false;
}

CUsageTracker::CUsageTracker(const Deps& deps)
    : m_deps(deps)
    , m_sender(CUsageEventSender::Deps(deps.get<CAbstractSettingList>(), deps.get<CAbstractNetworkAccessManager>(),
                                       deps.get<CAbstractApiServerAvailabilityChecker>()))
{
    connect(m_deps.get<CUser>().get(), &CUser::userInfoChanged, this, &CUsageTracker::onUserChanged);
    connect(m_deps.get<CAbstractSnapshotManager>().get(), &CAbstractSnapshotManager::screenshotsApproved, this,
            &CUsageTracker::onScreenshotsApproved);
    connect(m_deps.get<CAbstractActivityManager>().get(), &CAbstractActivityManager::activityCreated, this,
            &CUsageTracker::onActivityCreated);
    connect(m_deps.get<CAbstractActivityManager>().get(), &CAbstractActivityManager::activityUpdated, this,
            &CUsageTracker::onActivityUpdated);
}

std::optional<int> CUsageTracker::signedInUserId() const
{
    const auto user = m_deps.get<CUser>();
    if (user->isAuthenticated())
        return user->userId();
    return std::nullopt;
}

void CUsageTracker::trackDesktopClientLaunched()
{
    if (launchHandled)
        return;
    m_sender.post(CUsageEventSender::envelope(QStringLiteral("Desktop Client Launched"),
                                              CUsageEventSender::launchProperties(Util::screensInfo()),
                                              signedInUserId()));
    launchHandled = true;
}

void CUsageTracker::trackUiControlInteracted(const char* controlType, const char* title)
{
    m_sender.sendLogged(CUsageEventSender::envelope(QStringLiteral("UI Control Interacted"),
                                                    CUsageEventSender::uiControlProperties(controlType, title),
                                                    signedInUserId()));
}

std::vector<CUsageTracker::SSpan>::iterator CUsageTracker::findSpan(PN::Api::ActivityId activityId)
{
    return std::find_if(m_spans.begin(), m_spans.end(),
                        [activityId](const SSpan& span) { return span.activityId == activityId; });
}

void CUsageTracker::onUserChanged(PN::Api::SUserInfo)
{
    m_spans.clear();
}

void CUsageTracker::onScreenshotsApproved(PN::Api::ActivityId activityId, PN::ImageShooter::Dimensions dimensions)
{
    const auto span = findSpan(activityId);
    if (span == m_spans.end())
        return;
    ++span->screenshotCount;
    QStringList sizes;
    for (const QSize& size : dimensions)
        sizes.append(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()));
    if (!span->resolutions.isEmpty())
        span->resolutions += QLatin1Char(',');
    span->resolutions += QLatin1Char('[') + sizes.join(QLatin1Char(',')) + QLatin1Char(']');
}

void CUsageTracker::onActivityCreated(PN::Api::ActivityId activityId, PN::Api::SActivity activity)
{
    if (activityId == 0)
        return;
    SSpan span;
    span.activityId = activityId;
    span.projectId = activity.projectId;
    span.spanStart = activity.startTime;
    span.description = activity.description;
    m_spans.push_back(span);
}

void CUsageTracker::onActivityUpdated(PN::Api::ActivityId activityId, PN::Api::SActivity activity)
{
    const auto span = findSpan(activityId);
    if (span == m_spans.end())
        return;
    if (activity.keyboardHits != 0)
        span->keyboardHits = activity.keyboardHits;
    if (activity.mouseClicks != 0)
        span->mouseClicks = activity.mouseClicks;
    if (activity.active && activity.description == span->description)
        return;

    const QJsonObject screenshots{{QStringLiteral("count"), span->screenshotCount},
                                  {QStringLiteral("resolutions"), QStringLiteral("[%1]").arg(span->resolutions)}};
    const QJsonObject properties{
        {QStringLiteral("projectId"), activity.projectId},
        {QStringLiteral("description"), activity.active ? span->description : activity.description},
        {QStringLiteral("trackingSource"), QStringLiteral("Desktop Client")},
        {QStringLiteral("duration"), qint64(span->spanStart.secsTo(activity.endTime))},
        {QStringLiteral("screenshots"), screenshots},
        {QStringLiteral("keyboardHitsCount"), span->keyboardHits},
        {QStringLiteral("mouseClicksCount"), span->mouseClicks}};
    m_sender.sendLogged(CUsageEventSender::envelope(QStringLiteral("Time Tracked"), properties, signedInUserId()));

    if (activity.active) {
        span->screenshotCount = 0;
        span->resolutions.clear();
        span->spanStart = activity.endTime;
        span->description = activity.description;
    } else {
        m_spans.erase(span);
    }
}

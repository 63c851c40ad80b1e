#include "core/projects/refresh/CProjectListUpdater.h"

#include "core/logging/Log.h"
#include "core/projects/CAbstractProjectList.h"
#include "core/projects/refresh/CAbstractAppIdleMonitor.h"
#include "core/projects/refresh/CAbstractProjectListNotifier.h"
#include "core/server/availability/CAbstractApiServerAvailabilityChecker.h"
#include "core/user/CUser.h"

namespace {
constexpr int kPollTickMs = 60000;
constexpr int kResumePollingMs = 60000;
constexpr qint64 kMinRequestGapMs = 60000;
// A poll is due this long before a full interval has passed.
constexpr qint64 kDueEarlyMs = 5000;
} // namespace

CProjectListUpdater::CProjectListUpdater(const Deps& deps,
                                         Util::GetCurrentMSecsSinceEpochFunction getCurrentMSecsSinceEpoch,
                                         int pollInterval)
    : CProjectListUpdater(deps, std::move(getCurrentMSecsSinceEpoch), pollInterval, kPollTickMs, kResumePollingMs)
{
}

CProjectListUpdater::CProjectListUpdater(const Deps& deps,
                                         Util::GetCurrentMSecsSinceEpochFunction getCurrentMSecsSinceEpoch,
                                         int pollInterval, int pollTickMs, int resumePollingMs)
    : m_deps(deps)
    , m_getCurrentMSecsSinceEpoch(std::move(getCurrentMSecsSinceEpoch))
    , m_pollInterval(pollInterval)
{
    Q_ASSERT_X(m_getCurrentMSecsSinceEpoch && pollInterval, "CProjectListUpdater",
               "getCurrentMSecsSinceEpoch && pollInterval");

    m_pollTimer.setInterval(pollTickMs);
    m_resumePollingTimer.setSingleShot(true);
    m_resumePollingTimer.setInterval(resumePollingMs);

    connect(m_deps.get<CAbstractProjectList>().get(), &CAbstractProjectList::projectListReceived, this, [this] {
        m_lastUpdateTime = m_getCurrentMSecsSinceEpoch();
        m_lastRequestTime = 0;
    });
    connect(m_deps.get<CAbstractApiServerAvailabilityChecker>().get(),
            &CAbstractApiServerAvailabilityChecker::availabilityChanged, this, [this](bool available) {
                if (available)
                    updateIfDue();
            });
    const auto notifier = m_deps.get<CAbstractProjectListNotifier>().get();
    connect(notifier, &CAbstractProjectListNotifier::refreshProjectList, this, &CProjectListUpdater::forceUpdate);
    connect(notifier, &CAbstractProjectListNotifier::connected, this, &CProjectListUpdater::onNotifierConnected);
    const auto user = m_deps.get<CUser>().get();
    connect(user, &CUser::signedOff, this, &CProjectListUpdater::reset);
    connect(user, &CUser::signedIn, this, [this](bool offline) {
        if (!offline)
            m_pollTimer.start();
    });
    connect(&m_pollTimer, &QTimer::timeout, this, &CProjectListUpdater::updateIfDue);
    connect(&m_resumePollingTimer, &QTimer::timeout, &m_pollTimer, qOverload<>(&QTimer::start));
}

bool CProjectListUpdater::isRateLimited() const
{
    return m_getCurrentMSecsSinceEpoch() - m_lastRequestTime < kMinRequestGapMs;
}

void CProjectListUpdater::doUpdate()
{
    if (m_stopped)
        return;
    if (m_deps.get<CAbstractProjectList>()->update() && m_deps.get<CAbstractApiServerAvailabilityChecker>()->isAvailable())
        m_lastRequestTime = m_getCurrentMSecsSinceEpoch();
}

void CProjectListUpdater::requestInitialUpdate()
{
    if (m_lastUpdateTime != 0 || isRateLimited())
        return;
    logInfo("Sending initial get project list request");
    doUpdate();
}

void CProjectListUpdater::forceUpdate()
{
    logInfo("Forcing project list update");
    doUpdate();
}

void CProjectListUpdater::updateIfDue()
{
    if (!m_deps.get<CAbstractApiServerAvailabilityChecker>()->isAvailable()
        || m_deps.get<CAbstractAppIdleMonitor>()->isIdle())
        return;
    if (m_getCurrentMSecsSinceEpoch() - m_lastUpdateTime + kDueEarlyMs >= m_pollInterval && !isRateLimited()) {
        logInfo("Project list poll update due");
        doUpdate();
    }
}

void CProjectListUpdater::stop()
{
    reset();
    m_stopped = true;
    logInfo("Project list updates stopped");
}

void CProjectListUpdater::onNotifierConnected(bool connected)
{
    if (connected) {
        m_pollTimer.stop();
        m_resumePollingTimer.stop();
    } else if (!m_pollTimer.isActive() && !m_resumePollingTimer.isActive()) {
        // Every refused reconnect reports the loss again; only the first one
        // counts, or polling would never resume while the channel stays down.
        m_resumePollingTimer.start();
    }
}

void CProjectListUpdater::reset()
{
    m_lastUpdateTime = 0;
    m_lastRequestTime = 0;
    m_pollTimer.stop();
    m_resumePollingTimer.stop();
}

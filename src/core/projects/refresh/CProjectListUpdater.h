#pragma once
// Requests the project list once after sign-in, on every change the push
// channel announces, on demand, and by polling while the channel is down. A
// poll is due from 5 s before a full interval since the last list; polls are
// skipped while the server is unreachable or the application is idle, and two
// requests of this updater are at least 60 s apart unless a list came between.
#include "core/common/Helpers.h"
#include "core/projects/refresh/CAbstractProjectListUpdater.h"

#include <QTimer>

#include <di++/di++>

class CAbstractApiServerAvailabilityChecker;
class CAbstractAppIdleMonitor;
class CAbstractProjectList;
class CAbstractProjectListNotifier;
class CUser;

class CProjectListUpdater : public CAbstractProjectListUpdater
{
    Q_OBJECT

public:
    using Deps = di::Deps<CAbstractProjectList, CAbstractApiServerAvailabilityChecker, CAbstractAppIdleMonitor,
                          CAbstractProjectListNotifier, CUser>;

    CProjectListUpdater(const Deps& deps, Util::GetCurrentMSecsSinceEpochFunction getCurrentMSecsSinceEpoch,
                        int pollInterval);
    // With other periods of the poll tick and of the wait before polling
    // resumes (60 s each in the program); tests shorten them.
    CProjectListUpdater(const Deps& deps, Util::GetCurrentMSecsSinceEpochFunction getCurrentMSecsSinceEpoch,
                        int pollInterval, int pollTickMs, int resumePollingMs);

    void requestInitialUpdate() override;
    void forceUpdate() override;
    void updateIfDue() override;
    void stop() override;

    // Polling state, for the composition root's diagnostics and the tests.
    bool isPolling() const { return m_pollTimer.isActive(); }
    bool isResumingPolling() const { return m_resumePollingTimer.isActive(); }

private slots:
    void reset();
    void onNotifierConnected(bool connected);

private:
    bool isRateLimited() const;
    void doUpdate();

    Deps m_deps;
    Util::GetCurrentMSecsSinceEpochFunction m_getCurrentMSecsSinceEpoch;
    int m_pollInterval;
    qint64 m_lastUpdateTime = 0;
    qint64 m_lastRequestTime = 0;
    bool m_stopped = false;
    QTimer m_pollTimer;
    QTimer m_resumePollingTimer;
};

#pragma once
// The application is idle once none of its windows has been in use for the
// threshold. Leaving the application starts the count; a hot key press
// restarts it without making the application active. Its windows are checked
// at each change of the application's state and of the focus window.
#include "core/common/Helpers.h"
#include "core/projects/refresh/CAbstractAppIdleMonitor.h"

#include <di++/di++>

class CAbstractHotkeyNotifier;

class CAppIdleMonitor : public CAbstractAppIdleMonitor
{
    Q_OBJECT

public:
    using Deps = di::Deps<CAbstractHotkeyNotifier>;

    CAppIdleMonitor(const Deps& deps, Util::GetCurrentMSecsSinceEpochFunction getCurrentMSecsSinceEpoch,
                    int idleThreshold);
    ~CAppIdleMonitor() override;

    bool isIdle() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void onHotkeyPressed();

private:
    void markActive();
    void markInactive();
    void queueWindowCheck();
    void checkWindows();

    Deps m_deps;
    Util::GetCurrentMSecsSinceEpochFunction m_getCurrentMSecsSinceEpoch;
    int m_idleThreshold;
    bool m_active = true;
    qint64 m_inactiveSince;
};

#pragma once
// The small always-on-top window beside a tray icon that reports clicks: the
// header with links and the command menu, the recent projects with their start
// and stop buttons and the running activity, a sign-in panel while nobody is
// signed in, and a one-line synchronisation status. The Linux tray icon never
// reports clicks, so there nothing opens it.
#include "core/api/SProject.h"
#include "ui/config/UiConfig.h"
#include "ui/windows/CBasicWindowQt.h"

#include <di++/di++>

class CAbstractActivityManager;
class CAbstractApiServerAvailabilityChecker;
class CAbstractInternetDetector;
class CAbstractProjectList;
class CAbstractSystemTrayIcon;
class CAbstractTrackingManager;
class CAbstractUploadMonitor;
class CAbstractUsageTracker;
class CAbstractWorkLog;
class CSystemTrayProjectList;
class CSystemTrayWindowHeader;
class CSystemTrayWindowSignInPanel;
class CUser;
class QFrame;
class QLabel;
class QSvgWidget;

class CSystemTrayWindow : public CBasicWindowQt
{
    Q_OBJECT

public:
    using Deps = di::Deps<CAbstractSystemTrayIcon, CUser, CAbstractProjectList, CAbstractTrackingManager,
                          CAbstractWorkLog, CAbstractInternetDetector, CAbstractApiServerAvailabilityChecker,
                          CAbstractUploadMonitor, CAbstractUsageTracker, CAbstractActivityManager>;

    static constexpr int kWidth = 325;
    static constexpr int kHeight = 257;
    static constexpr int kStatusBarHeight = 25;

    explicit CSystemTrayWindow(const Deps& deps);

    WindowType windowType() const override { return WindowType::TrayWindow; }
    bool canShow(const QVariant&) override { return true; }
    // Refreshes the content; the window keeps no delegate.
    void init() override;
    void show() override;

public slots:
    void onTrackingToggled(PN::Api::ProjectId projectId);
    void onAppStateChanged(Qt::ApplicationState state);

signals:
    void signInButtonClicked();
    void quitButtonClicked();
    void menuItemClicked(PN::Ui::Config::Id menuItem);
    void offlineProjectSyncRequested();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void createStatusBar();
    void updateStatusBar();
    void closeAndForward(PN::Ui::Config::Id menuItem);

    Deps m_deps;
    CSystemTrayWindowHeader* m_header = nullptr;
    CSystemTrayProjectList* m_projectList = nullptr;
    CSystemTrayWindowSignInPanel* m_signInPanel = nullptr;
    QFrame* m_statusBar = nullptr;
    QSvgWidget* m_statusIcon = nullptr;
    QLabel* m_statusText = nullptr;
};

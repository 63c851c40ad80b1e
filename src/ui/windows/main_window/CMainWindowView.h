#pragma once
// The main window: the left panel, the header and the page stack (projects,
// manual time entry), the notification strip and the overlay shown while the
// database is maintained. It builds the widgets, switches pages, handles keys
// and relays clicks; its controller decides what the window shows.
#include "core/database/CAbstractDatabaseWorker.h"
#include "ui/windows/CBasicWindowQt.h"
#include "ui/windows/main_window/CAbstractMainWindowView.h"

#include <di++/di++>
#include <memory>

class CAbstractActivityManager;
class CAbstractApiServerAvailabilityChecker;
class CAbstractApiServerCommunicator;
class CAbstractDatabaseManager;
class CAbstractMainWindowControllerFactory;
class CAbstractManualTimeEntrySubmitter;
class CAbstractProjectList;
class CAbstractSettingList;
class CAbstractSnapshotManager;
class CAbstractTimeDurationStringifier;
class CAbstractTrackingManager;
class CAbstractTrackingRequirementsManager;
class CAbstractUploadMonitor;
class CAbstractUsageTracker;
class CAbstractWindowController;
class CAbstractWorkLog;
class CHeader;
class CLeftPanel;
class CManualTimeEntryPage;
class CNotificationPanel;
class COptimizationWindow;
class CUser;
class CProjectListPage;
class QStackedWidget;

class CMainWindowView : public CBasicWindowQt, public CAbstractMainWindowView
{
    Q_OBJECT

public:
    using Deps = di::Deps<CAbstractMainWindowControllerFactory, CAbstractUsageTracker, CAbstractProjectList,
                          CAbstractWorkLog, CUser, CAbstractTrackingManager, CAbstractUploadMonitor,
                          CAbstractApiServerAvailabilityChecker, CAbstractTimeDurationStringifier,
                          CAbstractManualTimeEntrySubmitter, CAbstractSnapshotManager, CAbstractDatabaseManager,
                          CAbstractTrackingRequirementsManager, CAbstractActivityManager, CAbstractSettingList,
                          CAbstractApiServerCommunicator>;

    explicit CMainWindowView(const Deps& deps);
    ~CMainWindowView() override;

    // CAbstractWindow
    WindowType windowType() const override { return WindowType::MainWindow; }
    void init() override;
    bool canShow(const QVariant& showParam) override;
    bool shouldActivate(const QVariant& showParam) override;
    void setShowParam(const QVariant& showParam) override;
    QVariant defaultShowParam() const override { return QVariant(5); }

    // CAbstractMainWindowView (show, close, raise and isVisible are the base window's)
    void show() override { CBasicWindowQt::show(); }
    void close() override { CBasicWindowQt::close(); }
    void raise() override { CBasicWindowQt::raise(); }
    bool isVisible() const override { return CBasicWindowQt::isVisible(); }
    void setWindowTitle(const QString& title) override { QWidget::setWindowTitle(title); }
    void selectPage(int pageId) override;
    PN::Api::ProjectId selectedProjectId() const override;
    void showSuccessNotification(const QString& text) override;
    void showErrorNotification(const QString& text) override;

    void switchToPage(int pageId);

    CHeader* header() const { return m_header; }
    CLeftPanel* leftPanel() const { return m_leftPanel; }
    QStackedWidget* pages() const { return m_pages; }
    CProjectListPage* projectListPage() const { return m_projectListPage; }
    CManualTimeEntryPage* manualTimeEntryPage() const { return m_manualTimeEntryPage; }
    CNotificationPanel* notificationPanel() const { return m_notificationPanel; }
    COptimizationWindow* optimizationWindow() const { return m_optimizationWindow; }

signals:
    void showPreferencesRequested();
    void offlineProjectSyncRequested();

public slots:
    void onSignedOut();
    void onOfflineProjectSyncRequested();
    void onMigrationProgress(uint current, uint total);
    void onVacuumStarted(const CAbstractDatabaseWorker::SDatabaseInfo& dbInfo);
    void onVacuumFinished(const CAbstractDatabaseWorker::SDatabaseInfo& dbInfo, qint64 elapsed);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // The style sheet draws the window's and the left panel's backgrounds
    // while the property "backgroundShown" is true: the rules that draw them
    // hold the decoded pictures, which the window, kept while the program
    // runs, would otherwise hold while hidden.
    void setBackgroundsShown(bool shown);
    void fixSize();
    void buildWidgets();
    void connectWidgets();
    void trackUsage(const char* controlType, const char* title);
    void removeOverlay();

    Deps m_deps;
    std::shared_ptr<CAbstractWindowController> m_controller;
    CHeader* m_header = nullptr;
    CLeftPanel* m_leftPanel = nullptr;
    QStackedWidget* m_pages = nullptr;
    CProjectListPage* m_projectListPage = nullptr;
    CManualTimeEntryPage* m_manualTimeEntryPage = nullptr;
    CNotificationPanel* m_notificationPanel = nullptr;
    COptimizationWindow* m_optimizationWindow = nullptr;
};

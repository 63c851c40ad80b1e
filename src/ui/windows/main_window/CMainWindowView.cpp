#include "ui/windows/main_window/CMainWindowView.h"

#include "core/common/Helpers.h"
#include "core/database/CAbstractDatabaseManager.h"
#include "core/logging/Log.h"
#include "core/projects/CAbstractManualTimeEntrySubmitter.h"
#include "core/projects/CAbstractProjectList.h"
#include "core/projects/CAbstractUploadMonitor.h"
#include "core/projects/CAbstractWorkLog.h"
#include "core/server/CAbstractApiServerCommunicator.h"
#include "core/server/availability/CAbstractApiServerAvailabilityChecker.h"
#include "core/settings/CAbstractSettingList.h"
#include "core/user/CUser.h"
#include "tracking/activity/activity_manager/CAbstractActivityManager.h"
#include "tracking/manager/CAbstractTrackingManager.h"
#include "tracking/requirements/CAbstractTrackingRequirementsManager.h"
#include "tracking/snapshots/CAbstractSnapshotManager.h"
#include "ui/analytics/CAbstractUsageTracker.h"
#include "ui/widgets/CNotificationPanel.h"
#include "ui/windows/CAbstractMainWindowControllerFactory.h"
#include "ui/windows/CAbstractWindowController.h"
#include "ui/windows/helpers/formatters/CAbstractTimeDurationStringifier.h"
#include "ui/windows/main_window/CAbstractBasePage.h"
#include "ui/windows/main_window/CMainWindowController.h"
#include "ui/windows/main_window/COptimizationWindow.h"
#include "ui/windows/main_window/header/CHeader.h"
#include "ui/windows/main_window/left_panel/CLeftPanel.h"
#include "ui/windows/main_window/manual_time_entry/CManualTimeEntryPage.h"
#include "ui/windows/main_window/project_list/CProjectListPage.h"

#include <QElapsedTimer>
#include <QGridLayout>
#include <QKeyEvent>
#include <QScreen>
#include <QStyle>
#include <QStackedWidget>

#include <algorithm>

namespace {
constexpr int kWidth = 455;
constexpr int kTallestHeight = 593;
constexpr int kNotificationTime = 5000;
constexpr int kProjectListPage = qToUnderlying(MainWindowPage::ProjectList);
constexpr int kManualTimeEntryPage = qToUnderlying(MainWindowPage::ManualTimeEntry);

// Times a snapshot migration, from its first report to its last.
QElapsedTimer& migrationStopwatch()
{
    static QElapsedTimer stopwatch;
    return stopwatch;
}
} // namespace

CMainWindowView::CMainWindowView(const Deps& deps)
    : CBasicWindowQt(nullptr)
    , m_deps(deps)
    , m_controller(deps.get<CAbstractMainWindowControllerFactory>()->createController(*this))
{
    fixSize();
    setObjectName(QStringLiteral("c_mainWindow"));
    buildWidgets();
    connectWidgets();
    setStyleSheet(QString::fromUtf8(Util::readFile(QStringLiteral(":/qss/main_window.qss"))));
}

CMainWindowView::~CMainWindowView() = default;

void CMainWindowView::fixSize()
{
    // Made at the size the frame leaves room for before the measuring show: a
    // window first mapped at Qt's default 640x480 gets that geometry reported
    // back after the hide and comes up at it on the next show.
    const QScreen* screen = this->screen();
    const int tallest = std::min(screen ? screen->availableGeometry().height() : kTallestHeight, kTallestHeight);
    setFixedSize(kWidth, tallest);
    // Shown once, so that the window system reports the frame it adds.
    QWidget::show();
    QWidget::hide();
    screen = this->screen();
    const int available = screen ? screen->availableGeometry().height() : kTallestHeight;
    const int frame = frameGeometry().height() - geometry().height();
    const int height = std::min(available, kTallestHeight) - frame;
    logInfo(QStringLiteral("Setting main window dimensions: %1 x %2").arg(kWidth).arg(height));
    setFixedSize(kWidth, height);
}

void CMainWindowView::buildWidgets()
{
    m_header = new CHeader(CHeader::Deps(m_deps), this);
    m_leftPanel = new CLeftPanel(CLeftPanel::Deps(m_deps), this);

    m_pages = new QStackedWidget(this);
    m_projectListPage = new CProjectListPage(this, CProjectListPage::Deps(m_deps));
    m_projectListPage->setProperty("page", kProjectListPage);
    m_pages->addWidget(m_projectListPage);
    m_manualTimeEntryPage = new CManualTimeEntryPage(CManualTimeEntryPage::Deps(m_deps), this);
    m_manualTimeEntryPage->setProperty("page", kManualTimeEntryPage);
    m_pages->addWidget(m_manualTimeEntryPage);

    m_notificationPanel = new CNotificationPanel(this, 80);

    auto* layout = new QGridLayout(this);
    layout->setSpacing(0);
    layout->setHorizontalSpacing(12);
    layout->setVerticalSpacing(0);
    layout->setContentsMargins(0, 0, 12, 0);
    layout->addWidget(m_leftPanel, 0, 0, 3, 1);
    layout->addWidget(m_header, 0, 1, Qt::AlignTop);
    layout->addWidget(m_pages, 1, 1);
    layout->addItem(new QSpacerItem(1, 14, QSizePolicy::Minimum, QSizePolicy::Minimum), 2, 1);
}

void CMainWindowView::connectWidgets()
{
    connect(m_leftPanel, &CLeftPanel::profileClicked, this, [this] {
        switchToPage(kProjectListPage);
        trackUsage("Button", "Profile");
    });
    connect(m_leftPanel, &CLeftPanel::manualTimeEntryClicked, this, [this] {
        switchToPage(kManualTimeEntryPage);
        trackUsage("Button", "Manual Time Entry");
    });
    connect(m_leftPanel, &CLeftPanel::preferencesClicked, this, [this] {
        emit showPreferencesRequested();
        trackUsage("Button", "Preferences");
    });
    connect(m_leftPanel, &CLeftPanel::signOutClicked, this, [this] {
        onSignedOut();
        trackUsage("Button", "Sign Out");
    });
    connect(m_projectListPage, &CProjectListPage::showCreateProjectInputRequested, m_header,
            &CHeader::clickCreateProjectButton);
    connect(m_projectListPage, &CProjectListPage::offlineProjectSyncRequested, this, [this] {
        trackUsage("Button", "Offline Project Sync");
        onOfflineProjectSyncRequested();
    });
    connect(m_projectListPage, &CProjectListPage::editProjectNameInProgress, m_header,
            &CHeader::setEditingProjectName);
    connect(m_header, &CHeader::createProjectClicked, this, [this] {
        m_projectListPage->showCreateProjectInput();
        trackUsage("Button", "Create New Project");
    });
    connect(m_deps.get<CAbstractSnapshotManager>().get(), &CAbstractSnapshotManager::migrationProgress, this,
            [this](int current, int total) { onMigrationProgress(uint(current), uint(total)); });
    // The database worker may run on the database thread: these arrive queued then.
    auto* database = m_deps.get<CAbstractDatabaseManager>().get();
    connect(database, &CAbstractDatabaseWorker::vacuumStarted, this, &CMainWindowView::onVacuumStarted);
    connect(database, &CAbstractDatabaseWorker::vacuumFinished, this, &CMainWindowView::onVacuumFinished);
    connect(m_deps.get<CUser>().get(), &CUser::loginMessage, this, [this](const QString& message, bool success) {
        logInfo(QStringLiteral("Got a message from the server, success = %1: \"%2\"")
                    .arg(success ? QStringLiteral("true") : QStringLiteral("false"), message));
        if (success)
            showSuccessNotification(message);
        else
            showErrorNotification(message);
    });
}

void CMainWindowView::init()
{
    m_controller->init();
}

bool CMainWindowView::canShow(const QVariant& showParam)
{
    return m_controller->canShow(showParam);
}

bool CMainWindowView::shouldActivate(const QVariant& showParam)
{
    return m_controller->shouldActivate(showParam);
}

void CMainWindowView::setShowParam(const QVariant& showParam)
{
    m_controller->setShowParam(showParam);
}

void CMainWindowView::selectPage(int pageId)
{
    m_leftPanel->selectItem(pageId);
    switchToPage(pageId);
}

PN::Api::ProjectId CMainWindowView::selectedProjectId() const
{
    return m_projectListPage->selectedProjectId();
}

void CMainWindowView::showSuccessNotification(const QString& text)
{
    m_notificationPanel->showSuccess(text, kNotificationTime);
}

void CMainWindowView::showErrorNotification(const QString& text)
{
    m_notificationPanel->showError(text, kNotificationTime);
}

void CMainWindowView::switchToPage(int pageId)
{
    for (int index = 0; index < m_pages->count(); ++index) {
        QWidget* page = m_pages->widget(index);
        if (page->property("page").toInt() != pageId)
            continue;
        auto* basePage = qobject_cast<CAbstractBasePage*>(page);
        if (!basePage)
            return;
        m_pages->setCurrentWidget(basePage);
        m_header->setPage(pageId);
        basePage->setupHeader(*m_header);
        return;
    }
}

void CMainWindowView::onSignedOut()
{
    if (auto* controller = qobject_cast<CMainWindowController*>(m_controller.get()))
        controller->signOut();
}

void CMainWindowView::onOfflineProjectSyncRequested()
{
    emit offlineProjectSyncRequested();
}

void CMainWindowView::onMigrationProgress(uint current, uint total)
{
    QElapsedTimer& stopwatch = migrationStopwatch();
    if (current < total) {
        if (!m_optimizationWindow) {
            m_optimizationWindow = new COptimizationWindow(this);
            stopwatch.start();
        }
        // The migration runs on the database thread: this one keeps painting.
        return;
    }
    removeOverlay();
    // A migration whose first report is its last was never timed.
    const qint64 elapsed = stopwatch.isValid() ? stopwatch.elapsed() : 0;
    stopwatch.invalidate();
    logInfo(QStringLiteral("Migration process finished after %1 ms").arg(elapsed));
}

void CMainWindowView::onVacuumStarted(const CAbstractDatabaseWorker::SDatabaseInfo& dbInfo)
{
    logInfo(QStringLiteral("Optimizing database: size %1, diskSize %2, freeListCount %3")
                .arg(dbInfo.size)
                .arg(dbInfo.fileInfo.size())
                .arg(dbInfo.freelistCount));
    removeOverlay();
    m_optimizationWindow = new COptimizationWindow(this);
}

void CMainWindowView::onVacuumFinished(const CAbstractDatabaseWorker::SDatabaseInfo& dbInfo, qint64 elapsed)
{
    logInfo(QStringLiteral("Database optimized in %1 ms: size %2, diskSize %3, freeListCount %5")
                .arg(elapsed)
                .arg(dbInfo.size)
                .arg(dbInfo.fileInfo.size())
                .arg(dbInfo.freelistCount));
    removeOverlay();
}

void CMainWindowView::removeOverlay()
{
    if (!m_optimizationWindow)
        return;
    m_optimizationWindow->hide();
    m_optimizationWindow->deleteLater();
    m_optimizationWindow = nullptr;
}

void CMainWindowView::showEvent(QShowEvent* event)
{
    setBackgroundsShown(true);
    CBasicWindowQt::showEvent(event);
}

void CMainWindowView::hideEvent(QHideEvent* event)
{
    CBasicWindowQt::hideEvent(event);
    setBackgroundsShown(false);
}

void CMainWindowView::setBackgroundsShown(bool shown)
{
    const char* const property = "backgroundShown";
    for (QWidget* widget : {static_cast<QWidget*>(this), static_cast<QWidget*>(m_leftPanel)}) {
        if (!widget || widget->property(property).toBool() == shown)
            continue;
        widget->setProperty(property, shown);
        // Rules are cached per widget: polished again, it gets the ones that
        // match now, and the old ones let go of their pictures.
        widget->style()->unpolish(widget);
        widget->style()->polish(widget);
    }
}

void CMainWindowView::keyPressEvent(QKeyEvent* event)
{
    // Modifiers are not examined; the usage event goes out whether or not the action did anything.
    if (m_pages->currentIndex() == 0) {
        if (event->key() == Qt::Key_Plus) {
            m_header->clickCreateProjectButton();
            trackUsage("Shortcut", "Create Project");
        } else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            m_projectListPage->toggleTrackingByKeyboard();
            trackUsage("Shortcut", "Toggle Tracking");
        }
    }
    QWidget::keyPressEvent(event);
}

void CMainWindowView::trackUsage(const char* controlType, const char* title)
{
    m_deps.get<CAbstractUsageTracker>()->trackUiControlInteracted(controlType, title);
}

#include "ui/windows/system_tray_window/CSystemTrayWindow.h"

#include "core/common/Helpers.h"
#include "core/projects/CAbstractProjectList.h"
#include "core/projects/CAbstractUploadMonitor.h"
#include "core/server/availability/CAbstractApiServerAvailabilityChecker.h"
#include "core/user/CUser.h"
#include "tracking/activity/activity_manager/CAbstractActivityManager.h"
#include "tracking/manager/CAbstractTrackingManager.h"
#include "ui/analytics/CAbstractUsageTracker.h"
#include "ui/windows/helpers/formatters/CStandardTimeLabelStringifier.h"
#include "ui/windows/system_tray_window/CSystemTrayProjectList.h"
#include "ui/windows/system_tray_window/CSystemTrayWindowHeader.h"
#include "ui/windows/system_tray_window/CSystemTrayWindowSignInPanel.h"

#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QSvgWidget>

namespace {
const QString kStatusIcons = QStringLiteral(":/images/main_window/");
} // namespace

CSystemTrayWindow::CSystemTrayWindow(const Deps& deps)
    : CBasicWindowQt(nullptr)
    , m_deps(deps)
{
    setWindowTitle(QStringLiteral("Pendulo"));
    setWindowFlags(Qt::CustomizeWindowHint | Qt::WindowStaysOnTopHint);
    // Before the children: the header, the list and its rows take this width.
    setFixedWidth(kWidth);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto user = m_deps.get<CUser>();
    auto projectList = m_deps.get<CAbstractProjectList>();
    auto trackingManager = m_deps.get<CAbstractTrackingManager>();
    auto availability = m_deps.get<CAbstractApiServerAvailabilityChecker>();
    auto uploadMonitor = m_deps.get<CAbstractUploadMonitor>();

    m_header = new CSystemTrayWindowHeader(
        this, CSystemTrayWindowHeader::Deps(user, projectList, trackingManager, availability,
                                            m_deps.get<CAbstractInternetDetector>()));
    m_projectList = new CSystemTrayProjectList(
        this, CSystemTrayProjectList::Deps(user, projectList, trackingManager,
                                           std::make_shared<CStandardTimeLabelStringifier>(),
                                           m_deps.get<CAbstractWorkLog>(), availability, uploadMonitor,
                                           m_deps.get<CAbstractActivityManager>()));
    m_signInPanel = new CSystemTrayWindowSignInPanel(this);
    createStatusBar();
    layout->addWidget(m_header);
    layout->addWidget(m_projectList);
    layout->addWidget(m_signInPanel);
    layout->addWidget(m_statusBar);

    auto* usageTracker = m_deps.get<CAbstractUsageTracker>().get();
    connect(m_signInPanel, &CSystemTrayWindowSignInPanel::quitButtonClicked, this, [this, usageTracker] {
        emit quitButtonClicked();
        usageTracker->trackUiControlInteracted("Button", "System Tray Quit");
    });
    connect(m_signInPanel, &CSystemTrayWindowSignInPanel::signInButtonClicked, this, [this, usageTracker] {
        emit signInButtonClicked();
        usageTracker->trackUiControlInteracted("Button", "System Tray Sign In");
    });
    connect(m_header, &CSystemTrayWindowHeader::menuItemClicked, this, &CSystemTrayWindow::closeAndForward);
    connect(m_projectList, &CSystemTrayProjectList::menuItemClicked, this, &CSystemTrayWindow::closeAndForward);
    connect(m_projectList, &CSystemTrayProjectList::trackingToggled, this, &CSystemTrayWindow::onTrackingToggled);
    connect(trackingManager.get(), &CAbstractTrackingManager::trackingStarted, this, &CSystemTrayWindow::init);
    connect(trackingManager.get(), &CAbstractTrackingManager::trackingStopped, this, &CSystemTrayWindow::init);
    connect(user.get(), &CUser::authenticatedChanged, this, &CSystemTrayWindow::init);
    connect(availability.get(), &CAbstractApiServerAvailabilityChecker::availabilityChanged, this,
            &CSystemTrayWindow::init);
    connect(projectList.get(), &CAbstractProjectList::itemsChanged, m_projectList, &CSystemTrayProjectList::refresh);
    connect(projectList.get(), &CAbstractProjectList::countChanged, m_projectList, &CSystemTrayProjectList::refresh);
    connect(uploadMonitor.get(), &CAbstractUploadMonitor::globalUploadStarted, this,
            &CSystemTrayWindow::updateStatusBar);
    connect(uploadMonitor.get(), &CAbstractUploadMonitor::globalUploadStopped, this,
            &CSystemTrayWindow::updateStatusBar);
    connect(uploadMonitor.get(), &CAbstractUploadMonitor::pendingUploadsChanged, this,
            &CSystemTrayWindow::updateStatusBar);
    connect(m_deps.get<CAbstractActivityManager>().get(), &CAbstractActivityManager::storedDurationChanged, this,
            &CSystemTrayWindow::updateStatusBar);
    connect(m_projectList, &CSystemTrayProjectList::offlineProjectSyncRequested, this,
            &CSystemTrayWindow::offlineProjectSyncRequested);

    setFixedHeight(kHeight);
    setStyleSheet(QString::fromUtf8(Util::readFile(QStringLiteral(":/qss/system_tray_window.qss"))));
    init();
}

void CSystemTrayWindow::createStatusBar()
{
    m_statusBar = new QFrame(this);
    m_statusBar->setFixedSize(kWidth, kStatusBarHeight);
    m_statusBar->setFrameShadow(QFrame::Plain);
    m_statusBar->setFrameShape(QFrame::NoFrame);
    m_statusBar->setStyleSheet(QStringLiteral("background-color: #f9f9f9;"));
    auto* layout = new QHBoxLayout(m_statusBar);
    layout->setContentsMargins(20, 0, 0, 0);
    layout->setSpacing(8);
    m_statusIcon = new QSvgWidget(m_statusBar);
    m_statusText = new QLabel(m_statusBar);
    m_statusText->setTextFormat(Qt::PlainText);
    m_statusText->setStyleSheet(QStringLiteral("color: #adadad; font-family: Helvetica; font-size: 10px;"));
    layout->addWidget(m_statusIcon);
    layout->addWidget(m_statusText);
}

void CSystemTrayWindow::init()
{
    setUpdatesEnabled(false);
    m_signInPanel->setVisible(!m_deps.get<CUser>()->isAuthenticated());
    m_header->updateAppearance();
    m_projectList->refresh();
    updateStatusBar();
    setUpdatesEnabled(true);
}

void CSystemTrayWindow::show()
{
    init();
    CBasicWindowQt::show();
}

void CSystemTrayWindow::showEvent(QShowEvent* event)
{
    CBasicWindowQt::showEvent(event);
}

void CSystemTrayWindow::updateStatusBar()
{
    if (!m_deps.get<CUser>()->isAuthenticated()) {
        m_statusIcon->hide();
        m_statusText->hide();
        m_statusText->clear();
        return;
    }
    if (!m_deps.get<CAbstractApiServerAvailabilityChecker>()->isAvailable()) {
        m_statusText->setText(tr("No Internet connection"));
        m_statusIcon->load(kStatusIcons + QStringLiteral("status_icon_offline.svg"));
        m_statusIcon->setFixedSize(15, 12);
    } else if (const auto uploads = m_deps.get<CAbstractUploadMonitor>();
               uploads->isGlobalUploadActive() || uploads->hasPendingUploads()) {
        m_statusText->setText(tr("Syncing tracked data..."));
        m_statusIcon->load(kStatusIcons + QStringLiteral("status_icon_syncing.svg"));
        m_statusIcon->setFixedSize(11, 11);
    } else {
        m_statusText->setText(tr("Tracked data synced"));
        m_statusIcon->load(kStatusIcons + QStringLiteral("status_icon_up_to_date.svg"));
        m_statusIcon->setFixedSize(7, 8);
    }
    m_statusIcon->show();
    m_statusText->show();
}

void CSystemTrayWindow::onTrackingToggled(PN::Api::ProjectId projectId)
{
    auto trackingManager = m_deps.get<CAbstractTrackingManager>();
    auto usageTracker = m_deps.get<CAbstractUsageTracker>();
    if (trackingManager->isTracking()) {
        usageTracker->trackUiControlInteracted("Button", "Tray Window Stop Tracking");
        trackingManager->requestStop();
        // With an empty description the stop opens the description popup.
        if (trackingManager->lastActivityDescription().isEmpty())
            close();
        return;
    }
    trackingManager->startTrackingWithLastActivity(projectId);
    usageTracker->trackUiControlInteracted("Button", "Tray Window Start Tracking");
    close();
}

void CSystemTrayWindow::onAppStateChanged(Qt::ApplicationState state)
{
    if (state != Qt::ApplicationActive)
        close();
}

void CSystemTrayWindow::closeAndForward(PN::Ui::Config::Id menuItem)
{
    // Closed first, so a window the command opens is not left under this one.
    close();
    emit menuItemClicked(menuItem);
}

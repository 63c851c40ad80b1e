// The tray menu's commands and the global hot keys.
#include "ui/windows/CGuiManager.h"

#include "core/common/CAbstractSoftwareUpdater.h"
#include "core/common/UrlJoin.h"
#include "core/common/Version.h"
#include "core/logging/Log.h"
#include "core/projects/CAbstractDescriptionStorage.h"
#include "core/projects/CAbstractProjectList.h"
#include "core/projects/CAbstractUploadMonitor.h"
#include "core/projects/CAbstractWorkLog.h"
#include "core/projects/refresh/CAbstractProjectListUpdater.h"
#include "core/server/CAbstractApiServerCommunicator.h"
#include "core/server/CGetUserRequest.h"
#include "core/server/availability/CAbstractApiServerAvailabilityChecker.h"
#include "core/server/availability/CAbstractInternetDetector.h"
#include "core/user/CUser.h"
#include "tracking/activity/activity_manager/CAbstractActivityManager.h"
#include "tracking/manager/CAbstractTrackingManager.h"
#include "ui/analytics/CAbstractUsageTracker.h"
#include "ui/tray/CAbstractSystemTrayIcon.h"
#include "ui/shortcuts/CShortcutManager.h"
#include "ui/windows/CAbstractWindow.h"
#include "ui/windows/main_window/CAbstractMainWindowView.h"
#include "ui/windows/helpers/win_util/CWinUtil.h"
#include "ui/windows/review_window/CReviewWindow.h"

#include <QApplication>
#include <QDesktopServices>
#include <QIcon>
#include <QMessageBox>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

namespace {

constexpr const char* Shortcut = "Shortcut";

} // namespace

QUrl CGuiManager::supportUrl(const QString& email, const QString& version)
{
    QUrl url(Util::joinUrl(PN::Ui::Config::webAppUrl(), QStringLiteral("/feedback")), QUrl::TolerantMode);
    // Every character that has a meaning in a query is encoded, "+" included,
    // so that an address such as "a+b&c@x" arrives whole.
    const auto encode = [](const QString& value) {
        return QString::fromLatin1(QUrl::toPercentEncoding(value));
    };
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("email"), encode(email));
    query.addQueryItem(QStringLiteral("desktop_version"), encode(version));
    url.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return url;
}

void CGuiManager::openUrl(const QUrl& url, const char* failure)
{
    if (!QDesktopServices::openUrl(url))
        logError(QLatin1StringView(failure));
}

void CGuiManager::onStatusBarMenuItemClicked(PN::Ui::Config::Id menuItem)
{
    using namespace PN::Ui::Config;
    const auto usage = m_deps.get<CAbstractUsageTracker>();
    const auto tracking = m_deps.get<CAbstractTrackingManager>();
    switch (menuItem) {
    case StartTracking: {
        const PN::Api::ProjectId id = m_systemTrayIcon->selectedProjectId();
        tracking->requestStart(id, m_deps.get<CAbstractDescriptionStorage>()->lastDescription(id), false);
        usage->trackUiControlInteracted(Shortcut, "Menu Item Start Tracking");
        break;
    }
    case StopTracking:
        usage->trackUiControlInteracted(Shortcut, "Menu Item Stop Tracking");
        tracking->requestStop();
        break;
    case ViewProjectList:
        m_windowManager->showWindow(WindowType::MainWindow, toShowParam(MainWindowPage::ProjectList));
        usage->trackUiControlInteracted(Shortcut, "Menu Item Show Main Window");
        break;
    case ChangeActivityDescription:
        m_windowManager->showWindow(WindowType::ActivityPopup, toShowParam(ActivityPopupReason::HotkeyOrMenu));
        usage->trackUiControlInteracted(Shortcut, "Menu Item Change Activity Description");
        break;
    case Id::Preferences:
        m_windowManager->showWindow(WindowType::Preferences);
        usage->trackUiControlInteracted(Shortcut, "Menu Item Show Preferences");
        break;
    case AddManualTimeEntry:
        m_windowManager->showWindow(WindowType::MainWindow, toShowParam(MainWindowPage::ManualTimeEntry));
        usage->trackUiControlInteracted(Shortcut, "Menu Item Show Manual Time Entry");
        break;
    case AccountSettings:
        openUrl(QUrl(Util::joinUrl(webAppUrl(), QStringLiteral("/app/settings")), QUrl::TolerantMode), "Failed to open settings URL");
        usage->trackUiControlInteracted(Shortcut, "Menu Item Show Web Settings");
        break;
    case TakeTour:
        m_windowManager->showWindow(WindowType::Tour);
        usage->trackUiControlInteracted(Shortcut, "Menu Item Show Tour");
        break;
    case GetSupport:
        openUrl(supportUrl(m_deps.get<CUser>()->email(), Util::shortVersion()), "Failed to open support URL");
        usage->trackUiControlInteracted(Shortcut, "Menu Item Open Support");
        break;
    case SignIn:
        m_windowManager->showWindow(WindowType::Login);
        usage->trackUiControlInteracted(Shortcut, "Menu Item Show Login Window");
        break;
    case SignOut:
        m_deps.get<CUser>()->logout();
        usage->trackUiControlInteracted(Shortcut, "Log Out");
        break;
    case CheckForUpdates:
        usage->trackUiControlInteracted(Shortcut, "Menu Item Check For Updates");
        checkForUpdates();
        break;
    case ForceSync:
        fullSync();
        usage->trackUiControlInteracted(Shortcut, "Force Sync");
        break;
    case Id::About:
        usage->trackUiControlInteracted(Shortcut, "Menu Item Show About Dialog");
        m_windowManager->showWindow(WindowType::About);
        break;
    case Quit:
        usage->trackUiControlInteracted(Shortcut, "Menu Item Quit");
        quitAskingWhileTracking();
        break;
    default:
        break;
    }
}

void CGuiManager::checkForUpdates()
{
    if (m_deps.get<CAbstractInternetDetector>()->isConnected()) {
        if (CAbstractWindow* tray = m_windowManager->window(WindowType::TrayWindow))
            tray->close();
        m_deps.get<CAbstractSoftwareUpdater>()->checkForUpdates();
        return;
    }
    QMessageBox box(QMessageBox::Warning, QString(),
                    tr("Information about the updates could not be retrieved since the Internet connection is "
                       "currently unavailable. Please try again later."),
                    QMessageBox::Ok);
    box.setObjectName(QStringLiteral("updateCheckBox"));
    CWinUtil::prepareMessageBox(box, nullptr);
    box.setDefaultButton(QMessageBox::Ok);
    box.exec();
}

void CGuiManager::quitAskingWhileTracking()
{
    if (!m_deps.get<CAbstractTrackingManager>()->isTracking()) {
        QCoreApplication::quit();
        return;
    }
    const QString name = QStringLiteral("Pendulo");
    QMessageBox box;
    box.setObjectName(QStringLiteral("quitBox"));
    box.setWindowTitle(name);
    box.setText(tr("%1 is still tracking your time.").arg(name));
    box.setInformativeText(tr("Are you sure you want to quit?"));
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::No);
    CWinUtil::prepareMessageBox(box, nullptr);
    if (box.exec() == QMessageBox::Yes)
        QCoreApplication::quit();
}

void CGuiManager::fullSync()
{
    if (!m_deps.get<CAbstractApiServerAvailabilityChecker>()->isAvailable() || m_deps.get<CUser>()->isOffline())
        return;
    logInfo(QStringLiteral("Doing full sync..."));
    m_deps.get<CAbstractActivityManager>()->requestSync();
    m_deps.get<CAbstractProjectListUpdater>()->forceUpdate();
    m_deps.get<CAbstractSnapshotManager>()->uploadQueuedSnapshots();
    m_deps.get<CAbstractApiServerCommunicator>()->sendRequest(new CGetUserRequest, 40000);
}

void CGuiManager::debounceHotkeys()
{
    m_hotkeysEnabled = false;
    QTimer::singleShot(500, this, [this] { m_hotkeysEnabled = true; });
}

void CGuiManager::startTrackingByHotkey()
{
    debounceHotkeys();
    PN::Api::ProjectId id = 0;
    if (CAbstractWindow* main = m_windowManager->window(WindowType::MainWindow)) {
        // The project selected in the main window's list; a window without a
        // list selects nothing.
        const auto* view = dynamic_cast<const CAbstractMainWindowView*>(main);
        id = view ? view->selectedProjectId() : 0;
    } else if (const auto workLog = m_deps.get<CAbstractWorkLog>(); workLog->count() >= 1) {
        id = workLog->items().front().projectId;
    } else if (const auto projects = m_deps.get<CAbstractProjectList>(); projects->count() >= 1) {
        id = projects->items().first().id;
    } else {
        return;
    }
    if (id == 0 || (id == -1 && m_deps.get<CAbstractApiServerAvailabilityChecker>()->isAvailable()))
        return;
    m_deps.get<CAbstractTrackingManager>()->requestStart(
        id, m_deps.get<CAbstractDescriptionStorage>()->lastDescription(id), false);
}

void CGuiManager::onHotkeyPressed(int settingId)
{
    const auto usage = m_deps.get<CAbstractUsageTracker>();
    const auto tracking = m_deps.get<CAbstractTrackingManager>();
    switch (HotkeyCommand(settingId)) {
    case HotkeyCommand::StartTracking:
        usage->trackUiControlInteracted(Shortcut, "Start Tracking");
        if (!tracking->isTracking() && m_hotkeysEnabled)
            startTrackingByHotkey();
        break;
    case HotkeyCommand::StopTracking:
        usage->trackUiControlInteracted(Shortcut, "Stop Tracking");
        if (tracking->isTracking() || m_hotkeysEnabled) {
            debounceHotkeys();
            tracking->requestStop();
        }
        break;
    case HotkeyCommand::ChangeActivityDescription:
        usage->trackUiControlInteracted(Shortcut, "Change Activity Description");
        m_windowManager->showWindow(WindowType::ActivityPopup, toShowParam(ActivityPopupReason::HotkeyOrMenu));
        break;
    case HotkeyCommand::ShowMainWindow:
        usage->trackUiControlInteracted(Shortcut, "Show Main Window");
        showMainOrLoginWindow();
        break;
    case HotkeyCommand::RejectSnapshot:
        usage->trackUiControlInteracted(Shortcut, "Reject Snapshot");
        if (CAbstractWindow* review = m_windowManager->window(WindowType::SnapshotReview);
            review && review->isVisible()) {
            if (auto* window = qobject_cast<CReviewWindow*>(review->widget()))
                window->reject();
        }
        break;
    case HotkeyCommand::CreateSnapshot:
        if (tracking->isTracking())
            tracking->createSnapshot();
        else
            QApplication::beep();
        break;
    case HotkeyCommand::FreezeUi:
        logInfo(QStringLiteral("Freezing the UI for testing purposes..."));
        break;
    case HotkeyCommand::SuspendResume:
        if (!m_hotkeysEnabled)
            break;
        if (tracking->isTracking())
            tracking->suspend();
        else if (tracking->isSuspended())
            tracking->resume();
        else
            break;
        debounceHotkeys();
        break;
    case HotkeyCommand::ToggleConnection: {
        const bool available = m_deps.get<CAbstractApiServerAvailabilityChecker>()->isAvailable();
        m_deps.get<CAbstractInternetDetector>()->setConnected(!available);
        m_deps.get<CAbstractApiServerAvailabilityChecker>()->setAvailable(!available);
        break;
    }
    case HotkeyCommand::ToggleUploads: {
        m_uploadFlag = !m_uploadFlag;
        const auto monitor = m_deps.get<CAbstractUploadMonitor>();
        for (const PN::Api::SProject& project : m_deps.get<CAbstractProjectList>()->items())
            monitor->setUploadActive(project.id, m_uploadFlag);
        break;
    }
    case HotkeyCommand::FullSync:
        fullSync();
        break;
    default:
        break;
    }
}

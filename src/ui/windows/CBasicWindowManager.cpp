#include "ui/windows/CBasicWindowManager.h"

#include "core/logging/Log.h"
#include "core/projects/CAbstractDescriptionStorage.h"
#include "core/projects/CAbstractProjectList.h"
#include "core/server/availability/CAbstractApiServerAvailabilityChecker.h"
#include "core/user/CUser.h"
#include "tracking/activity/activity_manager/CAbstractActivityManager.h"
#include "ui/tray/CAbstractSystemTrayIcon.h"
#include "ui/windows/CAbstractWindow.h"
#include "ui/windows/CBasicWindowDelegate.h"
#include "ui/windows/about_dialog/CAboutDialog.h"
#include "ui/windows/activity_window/CActivityWindow.h"
#include "ui/windows/main_window/CMainWindowView.h"
#include "ui/windows/main_window/merge_dialog/CMergeOfflineProjectDataDialog.h"
#include "ui/windows/review_window/CReviewWindow.h"
#include "ui/windows/system_tray_window/CSystemTrayWindow.h"
#include "ui/windows/helpers/win_util/CWinUtil.h"
#include "ui/windows/login_dialog/CLoginDialog.h"
#include "ui/windows/login_dialog/COfflineLoginDialog.h"
#include "ui/windows/tour_dialog/CTourDialog.h"

namespace {

// The address typed or chosen in a login window, whichever kind it is.
QString typedEmail(CAbstractWindow* window)
{
    if (auto* dialog = qobject_cast<CLoginDialog*>(window->widget()))
        return dialog->typedEmail();
    if (auto* dialog = qobject_cast<COfflineLoginDialog*>(window->widget()))
        return dialog->chosenEmail();
    return {};
}

void carryEmailOver(CAbstractWindow* window, const QString& email)
{
    if (!window || email.isEmpty())
        return;
    if (auto* dialog = qobject_cast<CLoginDialog*>(window->widget()))
        dialog->setTypedEmail(email);
    else if (auto* dialog = qobject_cast<COfflineLoginDialog*>(window->widget()))
        dialog->chooseEmail(email);
}

} // namespace

CBasicWindowManager::CBasicWindowManager(const Deps& deps)
    : m_deps(deps)
{
    const auto delegate = m_deps.get<CBasicWindowDelegate>();
    connect(this, &CAbstractWindowManager::afterWindowShown, delegate.get(), &CBasicWindowDelegate::onAfterWindowShown);
    connect(this, &CAbstractWindowManager::beforeWindowShown, delegate.get(), &CBasicWindowDelegate::onBeforeWindowShown);
    connect(this, &CAbstractWindowManager::windowCreated, delegate.get(), &CBasicWindowDelegate::onWindowCreated);

    const auto tray = m_deps.get<CAbstractSystemTrayIcon>();
    connect(tray.get(), &CAbstractSystemTrayIcon::iconClicked, this, &CBasicWindowManager::toggleSystemTrayWindow);
    connect(tray.get(), &CAbstractSystemTrayIcon::iconDoubleClicked, this, [this] {
        showWindow(m_deps.get<CUser>()->isAuthenticated() ? WindowType::MainWindow : WindowType::Login);
    });
    connect(m_deps.get<CAbstractApiServerAvailabilityChecker>().get(),
            &CAbstractApiServerAvailabilityChecker::availabilityChanged, this, &CBasicWindowManager::refreshLoginWindow);
    const auto projects = m_deps.get<CAbstractProjectList>();
    // By request, not by name: another project of the same name may be created meanwhile.
    connect(projects.get(), &CAbstractProjectList::createProjectRequestFinished, this,
            &CBasicWindowManager::onCreateProjectRequestFinished);
    const auto user = m_deps.get<CUser>();
    connect(user.get(), &CUser::sessionExpired, this, &CBasicWindowManager::onSessionExpired);
    // A swap that waited for a running sign-in happens once it has ended (the
    // session clears its flag after the signal, hence queued).
    connect(user.get(), &CUser::authenticationProgressChanged, this, [this](bool inProgress) {
        if (!inProgress)
            refreshLoginWindow();
    }, Qt::QueuedConnection);
}

CBasicWindowManager::~CBasicWindowManager()
{
    for (CAbstractWindow* window : std::as_const(m_windows))
        delete window;
    m_windows.clear();
}

CAbstractWindow* CBasicWindowManager::createAndAnnounce(WindowType windowType)
{
    CAbstractWindow* window = createWindow(windowType);
    if (!window)
        return nullptr;
    attachDelegate(*window);
    window->init();
    emit windowCreated(*window);
    return window;
}

void CBasicWindowManager::showWindow(WindowType windowType, const QVariant& param)
{
    CAbstractWindow* window = m_windows.value(windowType, nullptr);
    if (!window && !(window = createAndAnnounce(windowType)))
        return;
    window->setShowParam(param.metaType().isValid() ? param : window->defaultShowParam());
    // The window decides on the caller's parameter, not the substituted default.
    if (!window->canShow(param))
        return;
    emit beforeWindowShown(*window, param);
    CWinUtil::logWindowEvent(QStringLiteral("Showing"), windowType, param);
    window->showNormal();
    window->show();
    if (window->shouldActivate(param)) {
        window->activateWindow();
        window->raise();
    }
    emit afterWindowShown(*window, param);
}

void CBasicWindowManager::hideWindow(WindowType windowType)
{
    if (CAbstractWindow* window = m_windows.value(windowType, nullptr))
        window->hide();
}

CAbstractWindow* CBasicWindowManager::window(WindowType windowType) const
{
    return m_windows.value(windowType, nullptr);
}

bool CBasicWindowManager::isWindowVisible(WindowType windowType) const
{
    const CAbstractWindow* window = m_windows.value(windowType, nullptr);
    return window && window->isVisible();
}

std::shared_ptr<CBasicWindowDelegate> CBasicWindowManager::delegate() const
{
    return m_deps.get<CBasicWindowDelegate>();
}

void CBasicWindowManager::bringApplicationForward()
{
    logInfo(QStringLiteral("Bringing application forward"));
    if (CAbstractWindow* main = window(WindowType::MainWindow); main && main->isVisible())
        main->raise();
    if (CAbstractWindow* popup = window(WindowType::ActivityPopup); popup && popup->isVisible())
        popup->raise();
}

bool CBasicWindowManager::isOfflineLoginWindow(CAbstractWindow* window)
{
    return window && qobject_cast<COfflineLoginDialog*>(window->widget());
}

void CBasicWindowManager::refreshLoginWindow()
{
    CAbstractWindow* login = window(WindowType::Login);
    if (!login)
        return;
    const bool available = m_deps.get<CAbstractApiServerAvailabilityChecker>()->isAvailable();
    if (isOfflineLoginWindow(login) == !available)
        return;
    // Replacing the window under a running sign-in would lose its outcome;
    // the end of the sign-in calls this again.
    if (m_deps.get<CUser>()->isAuthenticationInProgress())
        return;
    const QString email = typedEmail(login);
    m_windows.remove(WindowType::Login);
    // The change may arrive from within the window's own handlers.
    login->hide();
    login->widget()->deleteLater();
    showWindow(WindowType::Login);
    carryEmailOver(window(WindowType::Login), email);
}

void CBasicWindowManager::onSessionExpired(QString, bool reloginAfterOfflineRequired)
{
    CAbstractWindow* login = window(WindowType::Login);
    if (login && isOfflineLoginWindow(login))
        return;
    // A window made here gets the delegate, init and announcement like any other.
    if (!login && !(login = createAndAnnounce(WindowType::Login)))
        return;
    if (auto* dialog = qobject_cast<CLoginDialog*>(login->widget()))
        dialog->setReloginReason(reloginAfterOfflineRequired ? 1 : 2);
    showWindow(WindowType::Login);
}

void CBasicWindowManager::showMergeOfflineDataDialog()
{
    if (!m_deps.get<CAbstractActivityManager>()->hasOfflineActivities()) {
        logWarning(QStringLiteral("There is no offline data. Ignoring merge request."));
        return;
    }
    openMergeDialog();
}

void CBasicWindowManager::openMergeDialog()
{
    if (!m_mergeDialog) {
        m_mergeDialog = std::make_shared<CMergeOfflineProjectDataDialog>(CMergeOfflineProjectDataDialog::Deps(m_deps));
        connect(m_mergeDialog.get(), &QDialog::accepted, this, [this] {
            const auto target = m_mergeDialog->mergeTarget();
            mergeOfflineProjectData({target.createNewProject, target.projectId, target.projectName});
        });
    }
    m_mergeDialog->refresh();
    m_mergeDialog->setModal(true);
    m_mergeDialog->show();
}

void CBasicWindowManager::mergeOfflineProjectData(const SMergeChoice& choice)
{
    if (choice.createNewProject) {
        // A second acceptance while one is pending replaces it.
        m_pendingCreateRequestId = m_deps.get<CAbstractProjectList>()->createProject(choice.projectName);
        m_mergeToNewProjectPending = m_pendingCreateRequestId != 0;
        if (!m_mergeToNewProjectPending)
            logWarning(QStringLiteral("Project \"%1\" could not be requested. Offline data not merged.")
                           .arg(choice.projectName));
        return;
    }
    m_deps.get<CAbstractActivityManager>()->mergeOfflineData(choice.existingProjectId, choice.projectName);
    m_deps.get<CAbstractDescriptionStorage>()->moveUnassignedDescriptions(choice.existingProjectId);
}

void CBasicWindowManager::mergeOfflineProjectDataToNewProject(int projectId, QString projectName)
{
    m_deps.get<CAbstractActivityManager>()->mergeOfflineData(projectId, projectName);
    // The descriptions typed offline follow the activities on this path too.
    m_deps.get<CAbstractDescriptionStorage>()->moveUnassignedDescriptions(projectId);
}

void CBasicWindowManager::onCreateProjectRequestFinished(unsigned int requestId, int projectId, QString projectName)
{
    if (!m_mergeToNewProjectPending || requestId != m_pendingCreateRequestId)
        return;
    m_mergeToNewProjectPending = false;
    m_pendingCreateRequestId = 0;
    if (projectId > 0)
        mergeOfflineProjectDataToNewProject(projectId, projectName);
}

CAbstractWindow* CBasicWindowManager::createWindow(WindowType windowType)
{
    CAbstractWindow* window = nullptr;
    switch (windowType) {
    case WindowType::Login:
        if (m_deps.get<CAbstractApiServerAvailabilityChecker>()->isAvailable())
            window = new CLoginDialog(CLoginDialog::Deps(m_deps));
        else
            window = new COfflineLoginDialog(COfflineLoginDialog::Deps(m_deps));
        break;
    case WindowType::MainWindow: {
        auto* view = new CMainWindowView(CMainWindowView::Deps(m_deps));
        connect(view, &CMainWindowView::showPreferencesRequested, this,
                [this] { showWindow(WindowType::Preferences); });
        window = view;
        break;
    }
    case WindowType::ActivityPopup:
        window = new CActivityWindow(CActivityWindow::Deps(m_deps));
        break;
    case WindowType::Tour:
        window = new CTourDialog(CTourDialog::Deps(m_deps));
        break;
    case WindowType::SnapshotReview:
        window = new CReviewWindow(CReviewWindow::Deps(m_deps));
        break;
    case WindowType::TrayWindow: {
        auto* trayWindow = new CSystemTrayWindow(CSystemTrayWindow::Deps(m_deps));
        connect(trayWindow, &CSystemTrayWindow::offlineProjectSyncRequested, this,
                &CBasicWindowManager::showMergeOfflineDataDialog);
        window = trayWindow;
        break;
    }
    case WindowType::About:
        window = new CAboutDialog;
        break;
    default:
        logWarning(QStringLiteral("No window of type %1 can be created").arg(qToUnderlying(windowType)));
        return nullptr;
    }
    registerWindow(window);
    return window;
}

void CBasicWindowManager::attachDelegate(CAbstractWindow& window)
{
    window.setDelegate(m_deps.get<CBasicWindowDelegate>());
}

void CBasicWindowManager::registerWindow(CAbstractWindow* window)
{
    if (window)
        m_windows.insert(window->windowType(), window);
}

void CBasicWindowManager::toggleSystemTrayWindow()
{
    if (isWindowVisible(WindowType::TrayWindow)) {
        window(WindowType::TrayWindow)->close();
        return;
    }
    showWindow(WindowType::TrayWindow);
}

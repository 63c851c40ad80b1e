// The last steps of the composition root: the user interface's root, built
// from the services once they all exist and the database thread runs.
#include "application_manager/CApplicationManager.h"

#include "application_manager/CSingleApplication.h"
#include "core/common/CAbstractSoftwareUpdater.h"
#include "core/database/CAbstractDatabaseManager.h"
#include "core/projects/CAbstractDescriptionStorage.h"
#include "core/projects/CAbstractManualTimeEntrySubmitter.h"
#include "core/projects/CAbstractProjectList.h"
#include "core/projects/CAbstractUploadMonitor.h"
#include "core/projects/CAbstractWorkLog.h"
#include "core/projects/refresh/CAbstractProjectListUpdater.h"
#include "core/server/CAbstractApiServerCommunicator.h"
#include "core/server/CAbstractNetworkAccessManager.h"
#include "core/server/availability/CAbstractApiServerAvailabilityChecker.h"
#include "core/server/availability/CAbstractInternetDetector.h"
#include "core/settings/CAbstractSettingList.h"
#include "tracking/activity/activity_manager/CAbstractActivityManager.h"
#include "tracking/input/CAbstractInputActivityMonitor.h"
#include "tracking/manager/CAbstractTrackingManager.h"
#include "tracking/requirements/CAbstractTrackingRequirementsManager.h"
#include "tracking/snapshots/CAbstractSnapshotManager.h"
#include "tracking/snapshots/image_shooter/CAbstractCameraList.h"
#include "tracking/timers/CAbstractTrackingTimer.h"
#include "ui/analytics/CAbstractUsageTracker.h"
#include "ui/shortcuts/CShortcutManager.h"
#include "ui/windows/CGuiManager.h"

void CApplicationManager::createGuiManager(bool showWindows)
{
    m_guiManager = std::make_shared<CGuiManager>(CGuiManager::Deps(
        m_trackingManager, m_trackingTimer, m_user, m_projectList, m_projectListUpdater, m_snapshotManager,
        m_softwareUpdater, m_workLog, m_descriptionStorage, m_cameraList, m_shortcutManager, m_inputMonitor,
        m_availabilityChecker, m_serverCommunicator, m_manualTimeEntrySubmitter, m_settingList,
        m_deps.get<CAbstractErrorHandler>(), m_usageTracker, m_uploadMonitor, m_internetDetector, m_databaseManager,
        m_trackingRequirementsManager, m_networkAccessManager, m_activityManager));
    m_guiManager->init();
    // A second instance announces itself through the application object.
    if (auto* application = qobject_cast<CSingleApplication*>(QCoreApplication::instance()))
        connect(application, &CSingleApplication::messageReceived, m_guiManager.get(),
                &CGuiManager::showMainOrLoginWindow);
    m_guiManager->start(showWindows);
}

void CApplicationManager::hideGui()
{
    if (m_guiManager)
        m_guiManager->hideGui();
}

void CApplicationManager::disconnectGuiForQuit()
{
    // The tracking manager's last signals at quit, and a sign-out the quit
    // completes, must not open windows.
    if (m_guiManager && m_trackingManager)
        QObject::disconnect(m_trackingManager.get(), nullptr, m_guiManager.get(), nullptr);
    if (m_guiManager && m_user)
        QObject::disconnect(m_user.get(), nullptr, m_guiManager.get(), nullptr);
}

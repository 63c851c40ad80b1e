#pragma once
// The services fixture for the GUI root and the window manager: the program's
// real services (AppFixture) plus the stand-ins of GuiStandIns.h, as the
// bundles the GUI manager and the window manager take. Needs GUI KEYRING and
// links pn_app and pn_gui_manager.
#include "support/AppFixture.h"
#include "support/GuiStandIns.h"
#include "application_manager/CAbstractSoftwareUpdater.h"
#include "core/database/CAbstractDatabaseManager.h"
#include "core/projects/CAbstractDescriptionStorage.h"
#include "core/projects/CAbstractManualTimeEntrySubmitter.h"
#include "core/projects/CAbstractProjectList.h"
#include "core/projects/CAbstractUploadMonitor.h"
#include "core/projects/CAbstractWorkLog.h"
#include "core/projects/refresh/CAbstractProjectListUpdater.h"
#include "core/server/CAbstractApiServerCommunicator.h"
#include "core/server/CAbstractNetworkAccessManager.h"
#include "core/server/availability/CAbstractInternetDetector.h"
#include "tracking/activity/activity_manager/CAbstractActivityManager.h"
#include "tracking/input/CAbstractInputActivityMonitor.h"
#include "tracking/requirements/CAbstractTrackingRequirementsManager.h"
#include "tracking/snapshots/image_shooter/CAbstractCameraList.h"
#include "tracking/timers/CAbstractTrackingTimer.h"
#include "ui/analytics/CAbstractUsageTracker.h"
#include "ui/shortcuts/CShortcutManager.h"
#include "ui/windows/CGuiManager.h"
#include "ui/windows/main_window/CMainWindowControllerFactory.h"
#include "ui/windows/CWindowDelegate_Lin.h"
#include "ui/windows/helpers/formatters/CStandardTimeDurationStringifier.h"

namespace PN::Test {

class GuiFixture : public AppFixture
{
public:
    CGuiManager::Deps guiDeps() const
    {
        const auto& m = *manager;
        return CGuiManager::Deps(tracking, m.trackingTimer(), m.user(), m.projectList(), m.projectListUpdater(),
                                 snapshots ? snapshots : m.snapshotManager(), m.softwareUpdater(), m.workLog(), m.descriptionStorage(),
                                 m.cameraList(), m.shortcutManager(), m.inputMonitor(), m.availabilityChecker(),
                                 m.serverCommunicator(), m.manualTimeEntrySubmitter(), m.settingList(),
                                 m.errorHandler(), usage ? usage : m.usageTracker(), m.uploadMonitor(), m.internetDetector(),
                                 m.databaseManager(), m.trackingRequirementsManager(), m.networkAccessManager(),
                                 m.activityManager());
    }

    // The window manager's bundle as the GUI manager builds it.
    CBasicWindowManager::Deps windowManagerDeps(const std::shared_ptr<CBasicWindowDelegate>& delegate)
    {
        const auto& m = *manager;
        const auto factory = std::make_shared<CMainWindowControllerFactory>(CMainWindowControllerFactory::Deps(
            m.user(), m.projectList(), m.manualTimeEntrySubmitter(), m.activityManager()));
        return CBasicWindowManager::Deps(
            delegate, tracking, m.user(), m.projectList(), m.workLog(), m.descriptionStorage(), trayIcon, factory,
            m.cameraList(), m.settingList(), m.errorHandler(), usage ? usage : m.usageTracker(), m.inputMonitor(),
            m.softwareUpdater(), m.shortcutManager(), m.serverCommunicator(), m.availabilityChecker(),
            m.uploadMonitor(), m.internetDetector(), std::make_shared<CStandardTimeDurationStringifier>(),
            m.manualTimeEntrySubmitter(), snapshots ? snapshots : m.snapshotManager(), m.databaseManager(), m.trackingRequirementsManager(),
            m.networkAccessManager(), m.activityManager());
    }

    std::shared_ptr<StandInTrackingManager> tracking = std::make_shared<StandInTrackingManager>();
    std::shared_ptr<StandInTrayIcon> trayIcon = std::make_shared<StandInTrayIcon>();
    // Replacements of real services where a test chooses what they report.
    std::shared_ptr<CAbstractSnapshotManager> snapshots;
    std::shared_ptr<CAbstractUsageTracker> usage;
};

} // namespace PN::Test

#pragma once
// The GUI root on the program's real services, the tracking manager included
// (AppFixture), with the program's own window manager, for tests that drive it
// from outside the process's code: X key presses, the tray menu over D-Bus.
// Needs GUI KEYRING and links pn_app and pn_gui_manager.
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
#include "core/server/availability/CAbstractInternetDetector.h"
#include "support/AppFixture.h"
#include "tracking/activity/activity_manager/CAbstractActivityManager.h"
#include "tracking/input/CAbstractInputActivityMonitor.h"
#include "tracking/manager/CAbstractTrackingManager.h"
#include "tracking/requirements/CAbstractTrackingRequirementsManager.h"
#include "tracking/snapshots/image_shooter/CAbstractCameraList.h"
#include "tracking/timers/CAbstractTrackingTimer.h"
#include "ui/analytics/CAbstractUsageTracker.h"
#include "ui/shortcuts/CShortcutManager.h"
#include "ui/tray/CAbstractSystemTrayIcon.h"
#include "ui/windows/CGuiManager.h"

namespace PN::Test {

// The bundle the composition root gives the GUI root; usage replaces the
// program's usage tracker when given.
inline CGuiManager::Deps realGuiDeps(const AppFixture& app, std::shared_ptr<CAbstractUsageTracker> usage = nullptr)
{
    const auto& m = *app.manager;
    return CGuiManager::Deps(m.trackingManager(), m.trackingTimer(), m.user(), m.projectList(),
                             m.projectListUpdater(), m.snapshotManager(), m.softwareUpdater(), m.workLog(),
                             m.descriptionStorage(), m.cameraList(), m.shortcutManager(), m.inputMonitor(),
                             m.availabilityChecker(), m.serverCommunicator(), m.manualTimeEntrySubmitter(),
                             m.settingList(), m.errorHandler(), usage ? usage : m.usageTracker(), m.uploadMonitor(),
                             m.internetDetector(), m.databaseManager(), m.trackingRequirementsManager(),
                             m.networkAccessManager(), m.activityManager());
}

// A tray icon that no desktop shows, for tests that do not look at the tray.
class UnshownTrayIcon : public CAbstractSystemTrayIcon
{
public:
    QRect geometry() const override { return {}; }
    PN::Api::ProjectId selectedProjectId() const override { return 0; }
    void hide() override {}
};

// The GUI root; without a tray icon given it builds the program's own.
class RealServicesGuiManager : public CGuiManager
{
public:
    explicit RealServicesGuiManager(const Deps& deps, std::shared_ptr<CAbstractSystemTrayIcon> tray = nullptr)
        : CGuiManager(deps), m_tray(std::move(tray))
    {
    }

protected:
    std::shared_ptr<CAbstractSystemTrayIcon> createSystemTrayIcon(const TrayIconDeps& deps) override
    {
        return m_tray ? m_tray : CGuiManager::createSystemTrayIcon(deps);
    }

private:
    std::shared_ptr<CAbstractSystemTrayIcon> m_tray;
};

} // namespace PN::Test

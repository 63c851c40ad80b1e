#pragma once
// The services fixture for the GUI root and the window manager: the program's
// real services (AppFixture), its tracking manager and a real tray icon that
// registers with the desktop's watcher on the test's bus, as the bundles the
// GUI manager and the window manager take. Needs GUI KEYRING and links pn_app,
// pn_gui_manager and pn_test_tray_support.
#include "support/AppFixture.h"
#include "support/FakeStatusNotifierWatcher.h"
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
#include "tracking/activity/activity_manager/CAbstractActivityManager.h"
#include "tracking/input/CAbstractInputActivityMonitor.h"
#include "tracking/manager/CAbstractTrackingManager.h"
#include "tracking/requirements/CAbstractTrackingRequirementsManager.h"
#include "tracking/snapshots/image_shooter/CAbstractCameraList.h"
#include "tracking/timers/CAbstractTrackingTimer.h"
#include "ui/analytics/CAbstractUsageTracker.h"
#include "ui/shortcuts/CShortcutManager.h"
#include "ui/tray/CSystemTrayIcon_Linux.h"
#include "ui/windows/CGuiManager.h"
#include "ui/windows/main_window/CMainWindowControllerFactory.h"
#include "ui/windows/CWindowDelegate_Lin.h"
#include "ui/windows/helpers/formatters/CStandardTimeDurationStringifier.h"

namespace PN::Test {

class GuiFixture : public AppFixture
{
public:
    // The watcher owns its name before any icon is built: the icon registers
    // with it when it is created. A second fixture alive at the same time finds
    // the name taken; its icons register with the first one's watcher.
    GuiFixture() { watcherStarted = watcher.start(); }

    std::shared_ptr<CAbstractTrackingManager> tracking() const { return manager->trackingManager(); }

    CGuiManager::Deps guiDeps() const
    {
        const auto& m = *manager;
        return CGuiManager::Deps(m.trackingManager(), m.trackingTimer(), m.user(), m.projectList(),
                                 m.projectListUpdater(), snapshots ? snapshots : m.snapshotManager(),
                                 m.softwareUpdater(), m.workLog(), m.descriptionStorage(), m.cameraList(),
                                 m.shortcutManager(), m.inputMonitor(), m.availabilityChecker(),
                                 m.serverCommunicator(), m.manualTimeEntrySubmitter(), m.settingList(),
                                 m.errorHandler(), usage ? usage : m.usageTracker(), m.uploadMonitor(),
                                 m.internetDetector(), m.databaseManager(), m.trackingRequirementsManager(),
                                 m.networkAccessManager(), m.activityManager());
    }

    // The window manager's bundle as the GUI manager builds it, with a real
    // tray icon of its own.
    CBasicWindowManager::Deps windowManagerDeps(const std::shared_ptr<CBasicWindowDelegate>& delegate)
    {
        const auto& m = *manager;
        if (!trayIcon)
            trayIcon = std::make_shared<CSystemTrayIcon_Linux>(CSystemTrayIcon_Linux::Deps(guiDeps()));
        const auto factory = std::make_shared<CMainWindowControllerFactory>(CMainWindowControllerFactory::Deps(
            m.user(), m.projectList(), m.manualTimeEntrySubmitter(), m.activityManager()));
        return CBasicWindowManager::Deps(
            delegate, m.trackingManager(), m.user(), m.projectList(), m.workLog(), m.descriptionStorage(), trayIcon,
            factory, m.cameraList(), m.settingList(), m.errorHandler(), usage ? usage : m.usageTracker(),
            m.inputMonitor(), m.softwareUpdater(), m.shortcutManager(), m.serverCommunicator(),
            m.availabilityChecker(), m.uploadMonitor(), m.internetDetector(),
            std::make_shared<CStandardTimeDurationStringifier>(), m.manualTimeEntrySubmitter(),
            snapshots ? snapshots : m.snapshotManager(), m.databaseManager(), m.trackingRequirementsManager(),
            m.networkAccessManager(), m.activityManager());
    }

    // Gives the user projects of these names on the server, signs in and waits
    // until the program's list holds them.
    void signInWithProjects(const QStringList& names)
    {
        for (const QString& name : names)
            backend->addProject(name, userId);
        signIn();
        const auto projects = manager->projectList();
        projects->update();
        QTRY_VERIFY_WITH_TIMEOUT(projects->isProjectListReceived() && projects->count() >= int(names.size()), 20000);
    }

    PN::Api::ProjectId projectId(const QString& name) const
    {
        for (const PN::Api::SProject& project : manager->projectList()->items())
            if (project.name == name)
                return project.id;
        return 0;
    }

    // Clicks the tray menu's entry with this label as the desktop would;
    // false when the icon never offered it.
    bool clickTrayEntry(const QString& label)
    {
        if (!watcherStarted || !watcher.waitForItem())
            return false;
        int entryId = 0;
        const bool offered = QTest::qWaitFor([&] {
            for (const DBusMenuEntry& entry : watcher.menu().value_or(QList<DBusMenuEntry>()))
                if (entry.label() == label && entry.isVisible() && entry.isEnabled())
                    entryId = entry.id;
            return entryId != 0;
        }, 20000);
        return offered && watcher.click(entryId);
    }

    FakeStatusNotifierWatcher watcher;
    bool watcherStarted = false;
    // The icon of windowManagerDeps (the GUI manager builds its own).
    std::shared_ptr<CSystemTrayIcon_Linux> trayIcon;
    // Replacements of real services where a test chooses what they report.
    std::shared_ptr<CAbstractSnapshotManager> snapshots;
    std::shared_ptr<CAbstractUsageTracker> usage;
};

} // namespace PN::Test

#pragma once
// The main window's services for its tests: the program's real services from
// AppFixture (signed in against the fake server), a recording usage tracker,
// the standard duration texts and the real controller factory; and a window
// manager on them that builds the main window for type 0.
#include "core/projects/CAbstractDescriptionStorage.h"
#include "core/projects/CAbstractProjectList.h"
#include "support/AppFixture.h"
#include "support/RecordingUsageTracker.h"
#include "tracking/manager/CAbstractTrackingManager.h"
#include "tracking/requirements/CAbstractTrackingRequirementsManager.h"
#include "ui/tray/CSystemTrayIcon_Linux.h"
#include "ui/windows/CBasicWindowDelegate.h"
#include "ui/windows/CBasicWindowManager.h"
#include "ui/windows/helpers/formatters/CStandardTimeDurationStringifier.h"
#include "ui/windows/main_window/CMainWindowControllerFactory.h"
#include "ui/windows/main_window/CMainWindowView.h"

#include <memory>

namespace PN::Test {

struct MainWindowServices
{
    // Prepares the server (projects, ...) through `setUp`, then starts and signs in.
    explicit MainWindowServices(const std::function<void(AppFixture&)>& setUp = {}, bool signIn = true)
    {
        if (setUp)
            setUp(app);
        app.start();
        tracking = app.manager->trackingManager();
        requirements = app.manager->trackingRequirementsManager();
        if (signIn) {
            app.signIn();
            waitForProjects();
        }
    }

    void waitForProjects()
    {
        auto projects = app.manager->projectList();
        projects->update();
        QTRY_VERIFY_WITH_TIMEOUT(projects->isProjectListReceived(), 20000);
    }

    CMainWindowView::Deps viewDeps()
    {
        auto* m = app.manager.get();
        auto factory = std::make_shared<CMainWindowControllerFactory>(
            CMainWindowControllerFactory::Deps(m->user(), m->projectList(), m->manualTimeEntrySubmitter(),
                                               m->activityManager()));
        return CMainWindowView::Deps(factory, usage, m->projectList(), m->workLog(), m->user(), tracking,
                                     m->uploadMonitor(), m->availabilityChecker(), durations,
                                     m->manualTimeEntrySubmitter(), m->snapshotManager(), m->databaseManager(),
                                     requirements, m->activityManager(), settingList(), m->serverCommunicator());
    }

    std::shared_ptr<CAbstractSettingList> settingList() { return app.manager->settingList(); }

    // The window manager's bundle from the same services, with the real tray icon.
    CBasicWindowManager::Deps windowManagerDeps()
    {
        auto* m = app.manager.get();
        const auto factory = std::make_shared<CMainWindowControllerFactory>(CMainWindowControllerFactory::Deps(
            m->user(), m->projectList(), m->manualTimeEntrySubmitter(), m->activityManager()));
        const auto tray = std::make_shared<CSystemTrayIcon_Linux>(CSystemTrayIcon_Linux::Deps(
            tracking, m->user(), m->availabilityChecker(), m->projectList(), m->workLog(), m->shortcutManager(),
            m->settingList(), requirements));
        return CBasicWindowManager::Deps(
            std::make_shared<CBasicWindowDelegate>(), tracking, m->user(), m->projectList(), m->workLog(),
            m->descriptionStorage(), tray, factory, m->cameraList(), m->settingList(), m->errorHandler(), usage,
            m->inputMonitor(), m->softwareUpdater(), m->shortcutManager(), m->serverCommunicator(),
            m->availabilityChecker(), m->uploadMonitor(), m->internetDetector(), durations,
            m->manualTimeEntrySubmitter(), m->snapshotManager(), m->databaseManager(), requirements,
            m->networkAccessManager(), m->activityManager());
    }

    // The view as the window manager makes it: created, then initialised once.
    std::unique_ptr<CMainWindowView> createView()
    {
        auto view = std::make_unique<CMainWindowView>(viewDeps());
        view->init();
        return view;
    }

    // Offline: the checker stops, and the server then counts as unreachable.
    void setAvailable(bool available)
    {
        auto checker = app.manager->availabilityChecker();
        if (available)
            checker->start();
        else
            checker->stop();
        QTRY_COMPARE_WITH_TIMEOUT(checker->isAvailable(), available, 20000);
    }

    PN::Api::ProjectId projectId(const QString& name)
    {
        for (const PN::Api::SProject& project : app.manager->projectList()->items())
            if (project.name == name)
                return project.id;
        return 0;
    }

    // A tick of the tracking manager, for times the test cannot wait for.
    void tick(int seconds) { emit tracking->secondsElapsedSinceSessionStartChanged(seconds); }

    AppFixture app;
    std::shared_ptr<CAbstractTrackingManager> tracking;
    std::shared_ptr<CAbstractTrackingRequirementsManager> requirements;
    std::shared_ptr<RecordingUsageTracker> usage = std::make_shared<RecordingUsageTracker>();
    std::shared_ptr<CStandardTimeDurationStringifier> durations = std::make_shared<CStandardTimeDurationStringifier>();
};

// A window manager that builds the main window for type 0 from the services.
class MainWindowManager : public CBasicWindowManager
{
public:
    explicit MainWindowManager(MainWindowServices& s)
        : CBasicWindowManager(s.windowManagerDeps())
        , m_services(s)
    {
    }

    CMergeOfflineProjectDataDialog* mergeDialog() const { return m_mergeDialog.get(); }

protected:
    CAbstractWindow* createWindow(WindowType windowType) override
    {
        if (windowType != WindowType::MainWindow)
            return CBasicWindowManager::createWindow(windowType);
        auto* view = new CMainWindowView(m_services.viewDeps());
        registerWindow(view);
        return view;
    }

private:
    MainWindowServices& m_services;
};

} // namespace PN::Test

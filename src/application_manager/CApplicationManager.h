#pragma once
// The composition root: creates every service once, in a fixed order, hands
// each its dependency bundle, connects the services, owns the database thread
// and shuts everything down in order.
#include "application_manager/CAbstractFatalStopTarget.h"
#include "core/common/CAbstractErrorHandler.h"
#include "core/common/SCommandLineOptions.h"
#include "core/user/CUser.h"
#include "tracking/activity/activity_manager/CAbstractActivityManager.h"

#include <QObject>
#include <QString>
#include <QThread>
#include <di++/di++>
#include <memory>

class CAbstractApiServerAvailabilityChecker;
class CAbstractCrashReporter;
class CAbstractApiServerCommunicator;
class CAbstractDatabaseManager;
class CAbstractFileStorage;
class CAbstractInternetDetector;
class CAbstractNetworkAccessManager;
class CAbstractSettingList;
class CAbstractSoftwareUpdater;
class CLogFileManager;
class CAbstractTrackingTimer;
class CAbstractCameraList;
class CAbstractImageShooter;
class CShortcutManager;
class CAbstractInputActivityMonitor;
class CAbstractApplicationsMonitor;
class CAbstractIdleStatusChangeObserver;
class CSystemPowerNotifier;
class CIdleStatusChangeTrackingController;
class CSystemInactivityTrackingController;
class CAbstractLegacyProofStorage;
class CAbstractActivityStorage;
class CAbstractActivityDispatcher;
class CAbstractDescriptionStorage;
class CAbstractManualTimeEntrySubmitter;
class CAbstractUploadMonitor;
class CAbstractProjectList;
class CAbstractWorkLog;
class CAbstractSnapshotManager;
class CAbstractAppIdleMonitor;
class CAbstractProjectListNotifier;
class CAbstractProjectListUpdater;
class CAbstractUsageTracker;
class CGuiManager;
class CAbstractStatsMonitor;
class CAbstractTrackingManager;
class CAbstractTrackingRequirementsManager;
class CRunningActivityEndWriter;
class CTrackedTimeAnchors;
class CAbruptEndHooks;

class CApplicationManager : public QObject, public CAbstractFatalStopTarget
{
    Q_OBJECT

public:
    using Deps = di::Deps<CAbstractErrorHandler>;

    explicit CApplicationManager(const Deps& deps);
    // Forgets the remembered access token unless the user asked to be
    // remembered; stops the database thread if it still runs.
    ~CApplicationManager() override;

    // The installation id; empty before the first init.
    static QString installationId();

    // Kind 0: the object storage; any other kind: empty.
    static std::shared_ptr<CAbstractFileStorage> createFileStorage(
        const di::Deps<CAbstractNetworkAccessManager, CAbstractApiServerAvailabilityChecker>& deps, int kind);

    // The version application_info held when the program started; empty when none.
    QString previousAppVersion() const { return m_previousAppVersion; }
    std::shared_ptr<CAbstractDatabaseManager> databaseManager() const { return m_databaseManager; }
    std::shared_ptr<CAbstractApiServerCommunicator> serverCommunicator() const { return m_serverCommunicator; }
    std::shared_ptr<CAbstractSoftwareUpdater> softwareUpdater() const { return m_softwareUpdater; }
    std::shared_ptr<CAbstractApiServerAvailabilityChecker> availabilityChecker() const { return m_availabilityChecker; }
    std::shared_ptr<CUser> user() const { return m_user; }
    std::shared_ptr<CAbstractTrackingTimer> trackingTimer() const { return m_trackingTimer; }
    std::shared_ptr<CAbstractImageShooter> screenShooter() const { return m_screenShooter; }
    std::shared_ptr<CShortcutManager> shortcutManager() const { return m_shortcutManager; }
    std::shared_ptr<CAbstractInputActivityMonitor> inputMonitor() const { return m_inputMonitor; }
    std::shared_ptr<CAbstractIdleStatusChangeObserver> idleObserver() const { return m_idleObserver; }
    std::shared_ptr<CAbstractInternetDetector> internetDetector() const { return m_internetDetector; }
    std::shared_ptr<CAbstractUploadMonitor> uploadMonitor() const { return m_uploadMonitor; }
    std::shared_ptr<CAbstractActivityStorage> activityStorage() const { return m_activityStorage; }
    std::shared_ptr<CAbstractActivityDispatcher> activityDispatcher() const { return m_activityDispatcher; }
    std::shared_ptr<CAbstractActivityManager> activityManager() const { return m_activityManager; }
    std::shared_ptr<CAbstractProjectList> projectList() const { return m_projectList; }
    std::shared_ptr<CAbstractWorkLog> workLog() const { return m_workLog; }
    std::shared_ptr<CAbstractSnapshotManager> snapshotManager() const { return m_snapshotManager; }
    std::shared_ptr<CAbstractProjectListUpdater> projectListUpdater() const { return m_projectListUpdater; }
    std::shared_ptr<CAbstractUsageTracker> usageTracker() const { return m_usageTracker; }
    std::shared_ptr<CAbstractSettingList> settingList() const { return m_settingList; }
    std::shared_ptr<CAbstractErrorHandler> errorHandler() const { return m_deps.get<CAbstractErrorHandler>(); }
    std::shared_ptr<CAbstractNetworkAccessManager> networkAccessManager() const { return m_networkAccessManager; }
    std::shared_ptr<CAbstractCameraList> cameraList() const { return m_cameraList; }
    std::shared_ptr<CAbstractDescriptionStorage> descriptionStorage() const { return m_descriptionStorage; }
    std::shared_ptr<CAbstractManualTimeEntrySubmitter> manualTimeEntrySubmitter() const
    {
        return m_manualTimeEntrySubmitter;
    }
    std::shared_ptr<CAbstractTrackingManager> trackingManager() const { return m_trackingManager; }
    // What stores the running activity's end at an abrupt exit.
    std::shared_ptr<CRunningActivityEndWriter> runningActivityEndWriter() const { return m_activityEndWriter; }
    std::shared_ptr<CAbstractTrackingRequirementsManager> trackingRequirementsManager() const
    {
        return m_trackingRequirementsManager;
    }

    std::shared_ptr<CGuiManager> guiManager() const { return m_guiManager; }
    // Whether init builds the user interface (on by default); in-process
    // tests that build their own windows turn it off before init.
    void setGuiEnabled(bool enabled) { m_guiEnabled = enabled; }

    // The crash reports follow the signed-in user from now on.
    void setCrashReporterUser(const std::shared_ptr<CAbstractCrashReporter>& crashReporter);
    // Null once a thread that did not end at quit was left to the program's end.
    const QThread* databaseThread() const { return m_databaseThread.get(); }

public slots:
    // Takes ownership of settings (not null). Raises
    // PN::Exceptions::CExitApplicationException when the program cannot start.
    void init(const PN::SCommandLineOptions& options, CAbstractSettingList* settings);
    void tryToCheckForNewVersions();
    // The orderly shut-down; connected to QCoreApplication::aboutToQuit.
    void onAboutToQuit();
    // Silences the user interface before the fatal error's message box.
    void stopOnFatal() override;

private:
    void registerMetaTypes();
    void createDatabaseServices();
    void initApplicationInfo();
    void resetSettingsIfRequested(bool resetSettings);
    void setUpServerCommunication(const QString& endpoint);
    void createSoftwareUpdater();
    void createAvailabilityServices();
    void addRequestMixins();
    // One function per subsystem's rows (CApplicationManagerServices.cpp).
    void createTimersShootersAndHotKeys();
    void createInputMonitors();
    void createUserStores();
    void createActivityServices();
    void createProjectServices();
    void createProjectListRefresh();
    void createSnapshotManager();
    // The tracking engine (CApplicationManagerTracking.cpp).
    void createTrackingServices();
    void connectTrackingManager();
    void storeRunningActivityEndOnAbruptExit();
    void stopTrackingAtQuit();
    void createUsageTracker();
    void createInactivityServices();
    // Sign-in hooks: the database work stays on the database thread; the
    // main thread's reads of a sign-in are expected there.
    void connectUserSignals();
    // The user interface's root, last (CApplicationManagerGui.cpp).
    void createGuiManager(bool showWindows);
    void hideGui();
    void disconnectGuiForQuit();
    void onSignedOff();
    void onAboutToSignIn();
    void onAfterSigningIn(CUser::SignInType signInType);
    void runAfterSignInRoutine(CUser::SignInType signInType, const CAbstractActivityManager::SStoredIds& stored);
    void optimizeDatabaseAfterUpgrade();
    void startDatabaseThread();
    void stopDatabaseThread();

    // Declared in the order of creation: members are released in reverse.
    Deps m_deps;
    std::shared_ptr<CAbstractSettingList> m_settingList;
    std::shared_ptr<CAbstractApiServerCommunicator> m_serverCommunicator;
    std::shared_ptr<CAbstractApiServerAvailabilityChecker> m_availabilityChecker;
    std::shared_ptr<CAbstractSoftwareUpdater> m_softwareUpdater;
    std::shared_ptr<CUser> m_user;
    std::shared_ptr<CAbstractNetworkAccessManager> m_networkAccessManager;
    std::shared_ptr<CAbstractDatabaseManager> m_databaseManager;
    std::shared_ptr<CAbstractInternetDetector> m_internetDetector;
    std::shared_ptr<CLogFileManager> m_logFileManager;
    std::shared_ptr<CAbstractTrackingTimer> m_trackingTimer;
    std::shared_ptr<CAbstractCameraList> m_cameraList;
    std::shared_ptr<CShortcutManager> m_shortcutManager;
    std::shared_ptr<CAbstractImageShooter> m_webcamShooter;
    std::shared_ptr<CAbstractImageShooter> m_screenShooter;
    std::shared_ptr<CAbstractInputActivityMonitor> m_inputMonitor;
    std::shared_ptr<CAbstractApplicationsMonitor> m_applicationsMonitor;
    std::shared_ptr<CAbstractLegacyProofStorage> m_legacyProofStorage;
    std::shared_ptr<CAbstractActivityStorage> m_activityStorage;
    std::shared_ptr<CAbstractActivityDispatcher> m_activityDispatcher;
    std::shared_ptr<CTrackedTimeAnchors> m_trackedTimeAnchors;
    std::shared_ptr<CAbstractActivityManager> m_activityManager;
    std::shared_ptr<CAbstractDescriptionStorage> m_descriptionStorage;
    std::shared_ptr<CAbstractManualTimeEntrySubmitter> m_manualTimeEntrySubmitter;
    std::shared_ptr<CAbstractUploadMonitor> m_uploadMonitor;
    std::shared_ptr<CAbstractFileStorage> m_fileStorage;
    std::shared_ptr<CAbstractProjectList> m_projectList;
    std::shared_ptr<CAbstractWorkLog> m_workLog;
    std::shared_ptr<CAbstractAppIdleMonitor> m_appIdleMonitor;
    std::shared_ptr<CAbstractProjectListNotifier> m_projectListNotifier;
    std::shared_ptr<CAbstractProjectListUpdater> m_projectListUpdater;
    std::shared_ptr<CAbstractSnapshotManager> m_snapshotManager;
    std::shared_ptr<CAbstractStatsMonitor> m_statsMonitor;
    std::shared_ptr<CAbstractTrackingManager> m_trackingManager;
    std::shared_ptr<CAbstractTrackingRequirementsManager> m_trackingRequirementsManager;
    std::shared_ptr<CRunningActivityEndWriter> m_activityEndWriter;
    std::shared_ptr<CAbruptEndHooks> m_abruptEndHooks;
    std::shared_ptr<CAbstractUsageTracker> m_usageTracker;
    std::shared_ptr<CAbstractIdleStatusChangeObserver> m_idleObserver;
    std::shared_ptr<CIdleStatusChangeTrackingController> m_idleController;
    std::shared_ptr<CSystemPowerNotifier> m_powerNotifier;
    std::shared_ptr<CSystemInactivityTrackingController> m_inactivityController;
    std::shared_ptr<CGuiManager> m_guiManager;
    std::unique_ptr<QThread> m_databaseThread = std::make_unique<QThread>();
    QString m_previousAppVersion;
    bool m_quitHandled = false;
    // Counts sign-ins and sign-outs: a routine of an earlier one is dropped.
    quint64 m_signInGeneration = 0;
    bool m_guiEnabled = true;
};

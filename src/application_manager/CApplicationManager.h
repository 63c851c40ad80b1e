#pragma once
// The composition root: creates every service once, in a fixed order, hands
// each its dependency bundle, connects the services, owns the database thread
// and shuts everything down in order.
#include "application_manager/CAbstractFatalStopTarget.h"
#include "core/common/CAbstractErrorHandler.h"
#include "core/common/SCommandLineOptions.h"
#include "core/user/CUser.h"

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

    // The crash reports follow the signed-in user from now on.
    void setCrashReporterUser(const std::shared_ptr<CAbstractCrashReporter>& crashReporter);
    const QThread* databaseThread() const { return &m_databaseThread; }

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
    // Sign-in hooks: the database work runs on the main thread while a user
    // signs in, and on the database thread while one is signed in.
    void connectUserSignals();
    static void moveToMainThread(QObject* object);
    void moveDatabaseObjectsToMainThread();
    void onAfterSigningIn(CUser::SignInType signInType);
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
    QThread m_databaseThread;
    QString m_previousAppVersion;
    bool m_quitHandled = false;
};

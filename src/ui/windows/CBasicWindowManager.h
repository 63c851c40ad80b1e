#pragma once
#include "ui/windows/CAbstractWindowManager.h"

#include <QMap>
#include <QString>
#include <di++/di++>

class CAbstractActivityManager;
class CAbstractApiServerAvailabilityChecker;
class CAbstractApiServerCommunicator;
class CAbstractCameraList;
class CAbstractDatabaseManager;
class CAbstractDescriptionStorage;
class CAbstractErrorHandler;
class CAbstractInputActivityMonitor;
class CAbstractInternetDetector;
class CAbstractMainWindowControllerFactory;
class CAbstractManualTimeEntrySubmitter;
class CAbstractNetworkAccessManager;
class CAbstractProjectList;
class CAbstractSettingList;
class CAbstractSnapshotManager;
class CAbstractSoftwareUpdater;
class CAbstractSystemTrayIcon;
class CAbstractTimeDurationStringifier;
class CAbstractTrackingManager;
class CAbstractTrackingRequirementsManager;
class CAbstractUploadMonitor;
class CAbstractUsageTracker;
class CAbstractWorkLog;
class CShortcutManager;
class CUser;

// Builds the windows of the known types and reacts to the services that
// concern windows: availability swaps the login windows, an expired session
// reopens the login window, and the merge of offline data is driven here.
class CMergeOfflineProjectDataDialog;

class CBasicWindowManager : public CAbstractWindowManager
{
    Q_OBJECT

public:
    using Deps = di::Deps<CBasicWindowDelegate, CAbstractTrackingManager, CUser, CAbstractProjectList, CAbstractWorkLog,
                          CAbstractDescriptionStorage, CAbstractSystemTrayIcon, CAbstractMainWindowControllerFactory,
                          CAbstractCameraList, CAbstractSettingList, CAbstractErrorHandler, CAbstractUsageTracker,
                          CAbstractInputActivityMonitor, CAbstractSoftwareUpdater, CShortcutManager,
                          CAbstractApiServerCommunicator, CAbstractApiServerAvailabilityChecker, CAbstractUploadMonitor,
                          CAbstractInternetDetector, CAbstractTimeDurationStringifier,
                          CAbstractManualTimeEntrySubmitter, CAbstractSnapshotManager, CAbstractDatabaseManager,
                          CAbstractTrackingRequirementsManager, CAbstractNetworkAccessManager, CAbstractActivityManager>;

    // The user's answer in the merge dialog.
    struct SMergeChoice
    {
        bool createNewProject = false;
        int existingProjectId = 0;
        QString projectName;
    };

    explicit CBasicWindowManager(const Deps& deps);
    ~CBasicWindowManager() override;

    void showWindow(WindowType windowType, const QVariant& param = QVariant()) override;
    void hideWindow(WindowType windowType) override;
    CAbstractWindow* window(WindowType windowType) const override;
    bool isWindowVisible(WindowType windowType) const override;
    std::shared_ptr<CBasicWindowDelegate> delegate() const override;
    void bringApplicationForward() override;
    void refreshLoginWindow() override;

    bool isMergeToNewProjectPending() const { return m_mergeToNewProjectPending; }

public slots:
    void showMergeOfflineDataDialog() override;
    void mergeOfflineProjectDataToNewProject(int projectId, QString projectName);
    // The end of a create request: the pending merge's own request merges into
    // the project it made (0: the creation failed and the merge is given up).
    void onCreateProjectRequestFinished(unsigned int requestId, int projectId, QString projectName);
    void onSessionExpired(QString lastAuthenticatedEmail, bool reloginAfterOfflineRequired);
    // The merge dialog was accepted with this choice.
    void mergeOfflineProjectData(const SMergeChoice& choice);

protected:
    // Builds and registers the window of a type; null (with a warning) for a type
    // that has no window. Each type's case builds the window's bundle from ours.
    virtual CAbstractWindow* createWindow(WindowType windowType);
    virtual void attachDelegate(CAbstractWindow& window);
    virtual void registerWindow(CAbstractWindow* window);
    virtual void toggleSystemTrayWindow();
    // Opens the merge dialog (modal, not waited for); its acceptance calls
    // mergeOfflineProjectData.
    virtual void openMergeDialog();

    // Whether a login window is the kind for use without the server.
    static bool isOfflineLoginWindow(CAbstractWindow* window);

    Deps m_deps;
    std::shared_ptr<CMergeOfflineProjectDataDialog> m_mergeDialog;

private:
    // Creation, delegate, init and announcement: what showWindow does for a new window.
    CAbstractWindow* createAndAnnounce(WindowType windowType);
    void showLoginWindowAfterLoginSettled();

    QMap<WindowType, CAbstractWindow*> m_windows;
    // The create request whose project takes the offline data.
    unsigned int m_pendingCreateRequestId = 0;
    bool m_mergeToNewProjectPending = false;
};

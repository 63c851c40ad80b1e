#pragma once
// The widget tree of the preferences window: six tabs of controls, each with
// the object name the window's logic looks it up by. Written by hand; it holds
// no logic and binds no setting.
#include <QCoreApplication>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QRadioButton;
class QWidget;
class CPreferencesTabWidget;
class CShortcutEdit;

namespace Ui {

class CPreferencesWindow
{
    Q_DECLARE_TR_FUNCTIONS(CPreferencesWindow)

public:
    void setupUi(QWidget* window);

    QGridLayout* gridLayout = nullptr;
    CPreferencesTabWidget* c_tabWidget = nullptr;

    QWidget* c_generalTab = nullptr;
    QGridLayout* gridLayout_2 = nullptr;
    QLabel* label = nullptr;
    QComboBox* c_snapshotIntervals = nullptr;
    QLabel* label_13 = nullptr;
    QComboBox* c_idleTimeouts = nullptr;
    QCheckBox* c_resumeTrackingAfterIdle = nullptr;
    QCheckBox* c_allowScreenshots = nullptr;
    QCheckBox* c_allowCamerashots = nullptr;
    QCheckBox* c_allowReviewImagesBeforeUpload = nullptr;
    QLabel* label_2 = nullptr;
    QComboBox* c_activityReminderIntervals = nullptr;

    QWidget* c_advancedTab = nullptr;
    QGridLayout* gridLayout_3 = nullptr;
    QCheckBox* c_randomizedTracking = nullptr;
    QLabel* label_3 = nullptr;
    QComboBox* c_snapshotNotificationDelays = nullptr;
    QLabel* label_5 = nullptr;
    QCheckBox* c_blurScreenshots = nullptr;
    QCheckBox* c_blurCamerashots = nullptr;
    QLabel* label_4 = nullptr;
    QCheckBox* c_askForActivityAtTrackingStart = nullptr;
    QCheckBox* c_askForActivityAtTrackingEndIfEmptyDescription = nullptr;

    QWidget* c_trackingSourcesTab = nullptr;
    QGridLayout* gridLayout_4 = nullptr;
    QLabel* label_14 = nullptr;
    QLabel* c_keyboardTrackingWarning = nullptr;
    QCheckBox* c_trackKeyboardHits = nullptr;
    QLabel* c_mouseTrackingWarning = nullptr;
    QCheckBox* c_trackMouseHits = nullptr;
    QLabel* label_6 = nullptr;
    QRadioButton* c_primaryMonitor = nullptr;
    QRadioButton* c_allMonitors = nullptr;
    QLabel* label_7 = nullptr;
    QComboBox* c_cameras = nullptr;

    QWidget* c_otherTab = nullptr;
    QGridLayout* gridLayout_5 = nullptr;
    QCheckBox* c_playSounds = nullptr;
    QCheckBox* c_activityAutoComplete = nullptr;
    QCheckBox* c_sendUsageStatistics = nullptr;
    QCheckBox* c_checkForUpdates = nullptr;
    QLabel* c_scalingFactorsLabel = nullptr;
    QComboBox* c_scalingFactors = nullptr;

    QWidget* c_shortcutsTab = nullptr;
    QGridLayout* gridLayout_6 = nullptr;
    QLabel* label_8 = nullptr;
    ::CShortcutEdit* c_startTrackingKey = nullptr;
    QLabel* label_9 = nullptr;
    ::CShortcutEdit* c_stopTrackingKey = nullptr;
    QLabel* label_10 = nullptr;
    ::CShortcutEdit* c_showActivityWindowKey = nullptr;
    QLabel* label_11 = nullptr;
    ::CShortcutEdit* c_showProjectListKey = nullptr;
    QLabel* label_12 = nullptr;
    ::CShortcutEdit* c_rejectImagesInReviewKey = nullptr;

    QWidget* c_proxyTab = nullptr;
    QGridLayout* c_proxyGridLayout = nullptr;
    QLabel* c_proxySettingsLabel = nullptr;
    QRadioButton* c_noProxy = nullptr;
    QRadioButton* c_autoDetectProxy = nullptr;
    QRadioButton* c_manualProxy = nullptr;
    QLabel* c_proxyTypeLabel = nullptr;
    QComboBox* c_proxyType = nullptr;
    QLabel* c_proxyServerLabel = nullptr;
    QLineEdit* c_proxyServer = nullptr;
    QLabel* c_proxyPortSeparatorLabel = nullptr;
    QLineEdit* c_proxyPort = nullptr;
    QCheckBox* c_proxyAuthenticate = nullptr;
    QLabel* c_proxyUsernameLabel = nullptr;
    QLineEdit* c_proxyUsername = nullptr;
    QLabel* c_proxyPasswordLabel = nullptr;
    QLineEdit* c_proxyPassword = nullptr;

private:
    void setupGeneralTab();
    void setupAdvancedTab();
    void setupTrackingSourcesTab();
    void setupOtherTab();
    void setupShortcutsTab();
    void setupProxyTab();
};

} // namespace Ui

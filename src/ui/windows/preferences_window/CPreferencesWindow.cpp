#include "CPreferencesWindow.h"

#include "CPreferencesTabWidget.h"
#include "CShortcutEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpacerItem>

namespace {

template <typename T>
T* make(QWidget* parent, const char* name, const QString& text = QString())
{
    auto* widget = new T(parent);
    widget->setObjectName(QLatin1StringView(name));
    if constexpr (std::is_base_of_v<QAbstractButton, T> || std::is_same_v<T, QLabel>)
        if (!text.isNull()) widget->setText(text);
    return widget;
}

QLabel* rightLabel(QWidget* parent, const char* name, const QString& text)
{
    QLabel* label = make<QLabel>(parent, name, text);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

QGridLayout* grid(QWidget* tab, const char* name)
{
    auto* layout = new QGridLayout(tab);
    layout->setObjectName(QLatin1StringView(name));
    return layout;
}

QSpacerItem* vSpacer()
{
    return new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Expanding);
}

QSpacerItem* hSpacer()
{
    return new QSpacerItem(10, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
}

} // namespace

namespace Ui {

void CPreferencesWindow::setupUi(QWidget* window)
{
    if (window->objectName().isEmpty()) window->setObjectName(QStringLiteral("CPreferencesWindow"));
    window->setWindowTitle(tr("Preferences"));
    gridLayout = new QGridLayout(window);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setContentsMargins(0, 5, 0, 0);
    c_tabWidget = new CPreferencesTabWidget(window);
    c_tabWidget->setObjectName(QStringLiteral("c_tabWidget"));
    c_tabWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    c_tabWidget->setIconSize(QSize(26, 26));
    c_tabWidget->setElideMode(Qt::ElideNone);
    gridLayout->addWidget(c_tabWidget, 1, 0);
    setupGeneralTab();
    setupAdvancedTab();
    setupTrackingSourcesTab();
    setupOtherTab();
    setupShortcutsTab();
    setupProxyTab();
}

void CPreferencesWindow::setupGeneralTab()
{
    QWidget* t = c_generalTab = make<QWidget>(c_tabWidget, "c_generalTab");
    gridLayout_2 = grid(t, "gridLayout_2");
    label = rightLabel(t, "label", tr("Tracking Interval:"));
    c_snapshotIntervals = make<QComboBox>(t, "c_snapshotIntervals");
    label_13 = rightLabel(t, "label_13", tr("Idle Timeout:"));
    c_idleTimeouts = make<QComboBox>(t, "c_idleTimeouts");
    c_idleTimeouts->setToolTip(tr("Period of inactivity after which tracking is stopped."));
    c_resumeTrackingAfterIdle = make<QCheckBox>(t, "c_resumeTrackingAfterIdle", tr("Resume Tracking After Idle"));
    c_resumeTrackingAfterIdle->setToolTip(tr("Restart tracking once you become active again."));
    c_allowScreenshots = make<QCheckBox>(t, "c_allowScreenshots", tr("Take Screenshots"));
    c_allowCamerashots = make<QCheckBox>(t, "c_allowCamerashots", tr("Take Camerashots"));
    c_allowReviewImagesBeforeUpload =
        make<QCheckBox>(t, "c_allowReviewImagesBeforeUpload", tr("Review Images Before Upload"));
    label_2 = rightLabel(t, "label_2", tr("Activity Update Interval:"));
    c_activityReminderIntervals = make<QComboBox>(t, "c_activityReminderIntervals");
    c_activityReminderIntervals->setToolTip(
        tr("Time interval at which to remind about update activity description."));
    gridLayout_2->addWidget(label, 0, 0);
    gridLayout_2->addWidget(c_snapshotIntervals, 0, 1);
    gridLayout_2->addWidget(label_13, 1, 0);
    gridLayout_2->addWidget(c_idleTimeouts, 1, 1);
    gridLayout_2->addWidget(c_resumeTrackingAfterIdle, 2, 1, 1, 2);
    gridLayout_2->addWidget(c_allowScreenshots, 3, 1, 1, 2);
    gridLayout_2->addWidget(c_allowCamerashots, 4, 1, 1, 2);
    gridLayout_2->addWidget(c_allowReviewImagesBeforeUpload, 5, 1, 1, 2);
    gridLayout_2->addWidget(label_2, 6, 0);
    gridLayout_2->addWidget(c_activityReminderIntervals, 6, 1);
    gridLayout_2->setColumnStretch(0, 3);
    gridLayout_2->setColumnStretch(1, 3);
    gridLayout_2->setColumnStretch(2, 2);
    c_tabWidget->addTab(t, tr("General"));
}

void CPreferencesWindow::setupAdvancedTab()
{
    QWidget* t = c_advancedTab = make<QWidget>(c_tabWidget, "c_advancedTab");
    gridLayout_3 = grid(t, "gridLayout_3");
    gridLayout_3->setHorizontalSpacing(6);
    const QMargins m = gridLayout_3->contentsMargins();
    gridLayout_3->setContentsMargins(m.left(), 18, 9, 26);
    c_randomizedTracking = make<QCheckBox>(t, "c_randomizedTracking", tr("Randomized Tracking"));
    label_3 = rightLabel(t, "label_3", tr("Screenshot Review Time:"));
    c_snapshotNotificationDelays = make<QComboBox>(t, "c_snapshotNotificationDelays");
    c_snapshotNotificationDelays->setToolTip(
        tr("Time period for reviewing captured images before sending to server."));
    label_5 = rightLabel(t, "label_5", tr("Blur Before Upload:"));
    c_blurScreenshots = make<QCheckBox>(t, "c_blurScreenshots", tr("Blur Screenshots"));
    c_blurScreenshots->setToolTip(tr("Protect privacy of your screenshots by adding gaussian blur. If enabled, "
                                     "clear screenshots will not be saved in any way."));
    c_blurCamerashots = make<QCheckBox>(t, "c_blurCamerashots", tr("Blur Camerashots"));
    c_blurCamerashots->setToolTip(tr("Protect privacy of your webcamshots by adding gaussian blur. If enabled, "
                                     "clear webcamshots will not be saved in any way."));
    label_4 = rightLabel(t, "label_4", tr("Ask Me for Activity Description:"));
    c_askForActivityAtTrackingStart =
        make<QCheckBox>(t, "c_askForActivityAtTrackingStart", tr("On Tracking Start"));
    c_askForActivityAtTrackingStart->setToolTip(tr("Show activity dialog when you start tracking."));
    c_askForActivityAtTrackingEndIfEmptyDescription =
        make<QCheckBox>(t, "c_askForActivityAtTrackingEndIfEmptyDescription", tr("On Tracking Stop"));
    c_askForActivityAtTrackingEndIfEmptyDescription->setToolTip(
        tr("Show activity dialog when you stop tracking if activity description is missing."));
    gridLayout_3->addWidget(c_randomizedTracking, 1, 2);
    gridLayout_3->addItem(vSpacer(), 2, 2);
    gridLayout_3->addWidget(label_3, 3, 0, 1, 2);
    gridLayout_3->addWidget(c_snapshotNotificationDelays, 3, 2);
    gridLayout_3->addItem(vSpacer(), 4, 2);
    // Labels stand in the label columns, on the row of their first control, as on every tab.
    gridLayout_3->addWidget(label_5, 8, 0, 1, 2);
    gridLayout_3->addWidget(c_blurScreenshots, 8, 2);
    gridLayout_3->addItem(hSpacer(), 8, 3);
    gridLayout_3->addWidget(c_blurCamerashots, 9, 2);
    gridLayout_3->addItem(vSpacer(), 10, 2);
    gridLayout_3->addWidget(label_4, 12, 0, 1, 2);
    gridLayout_3->addWidget(c_askForActivityAtTrackingStart, 12, 2);
    gridLayout_3->addWidget(c_askForActivityAtTrackingEndIfEmptyDescription, 13, 2);
    gridLayout_3->addItem(vSpacer(), 15, 2);
    c_tabWidget->addTab(t, tr("Advanced"));
}

void CPreferencesWindow::setupTrackingSourcesTab()
{
    QWidget* t = c_trackingSourcesTab = make<QWidget>(c_tabWidget, "c_trackingSourcesTab");
    gridLayout_4 = grid(t, "gridLayout_4");
    const QMargins m = gridLayout_4->contentsMargins();
    gridLayout_4->setContentsMargins(m.left(), 18, m.right(), 26);
    // Right-aligned in the label column like every other tab's labels.
    label_14 = rightLabel(t, "label_14", tr("Track User Input:"));
    label_14->setAlignment(Qt::AlignRight | Qt::AlignBottom);
    c_keyboardTrackingWarning = make<QLabel>(t, "c_keyboardTrackingWarning", QString());
    c_keyboardTrackingWarning->setMaximumSize(22, 18);
    c_keyboardTrackingWarning->setScaledContents(true);
    c_trackKeyboardHits = make<QCheckBox>(t, "c_trackKeyboardHits", tr("Keyboard Hits"));
    c_mouseTrackingWarning = make<QLabel>(t, "c_mouseTrackingWarning", QString());
    c_mouseTrackingWarning->setMaximumSize(22, 18);
    c_trackMouseHits = make<QCheckBox>(t, "c_trackMouseHits", tr("Mouse Clicks"));
    label_6 = rightLabel(t, "label_6", tr("Take Screenshots from:"));
    c_primaryMonitor = make<QRadioButton>(t, "c_primaryMonitor", tr("Primary Monitor"));
    c_allMonitors = make<QRadioButton>(t, "c_allMonitors", tr("All Monitors"));
    label_7 = rightLabel(t, "label_7", tr("Camera:"));
    c_cameras = make<QComboBox>(t, "c_cameras");
    c_cameras->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    auto* horizontalLayout = new QHBoxLayout;
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->addItem(hSpacer());
    horizontalLayout->addWidget(c_keyboardTrackingWarning);
    auto* horizontalLayout_2 = new QHBoxLayout;
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    horizontalLayout_2->addItem(hSpacer());
    horizontalLayout_2->addWidget(c_mouseTrackingWarning);

    gridLayout_4->addWidget(label_14, 0, 0, 1, 2);
    gridLayout_4->addLayout(horizontalLayout, 1, 0, 1, 2);
    gridLayout_4->addWidget(c_trackKeyboardHits, 1, 2);
    gridLayout_4->addLayout(horizontalLayout_2, 2, 0, 1, 2);
    gridLayout_4->addWidget(c_trackMouseHits, 2, 2);
    gridLayout_4->addItem(vSpacer(), 3, 2);
    gridLayout_4->addWidget(label_6, 4, 0, 1, 2);
    gridLayout_4->addWidget(c_primaryMonitor, 4, 2);
    gridLayout_4->addWidget(c_allMonitors, 5, 2);
    gridLayout_4->addItem(vSpacer(), 6, 2);
    gridLayout_4->addWidget(label_7, 7, 1);
    gridLayout_4->addWidget(c_cameras, 7, 2);
    gridLayout_4->addItem(vSpacer(), 8, 2);
    c_tabWidget->addTab(t, tr("Tracking Sources"));
}

void CPreferencesWindow::setupOtherTab()
{
    QWidget* t = c_otherTab = make<QWidget>(c_tabWidget, "c_otherTab");
    gridLayout_5 = grid(t, "gridLayout_5");
    const QMargins m = gridLayout_5->contentsMargins();
    gridLayout_5->setContentsMargins(40, m.top(), m.right(), m.bottom());
    c_playSounds = make<QCheckBox>(t, "c_playSounds", tr("Play Sounds"));
    c_activityAutoComplete = make<QCheckBox>(t, "c_activityAutoComplete", tr("Activity Auto-Complete"));
    c_activityAutoComplete->setToolTip(
        tr("Display list of suggestions in Activity Window based on previously entered activities."));
    c_sendUsageStatistics = make<QCheckBox>(t, "c_sendUsageStatistics", tr("Send Usage Statistics"));
    c_checkForUpdates = make<QCheckBox>(t, "c_checkForUpdates", tr("Check for Updates"));
    c_checkForUpdates->setMinimumSize(180, 27);
    c_scalingFactorsLabel = rightLabel(t, "c_scalingFactorsLabel", tr("Screen Scaling Factor"));
    c_scalingFactors = make<QComboBox>(t, "c_scalingFactors");
    c_scalingFactors->setToolTip(tr("This option defines a global scale factor for the whole application, "
                                    "including point sized fonts."));
    c_scalingFactorsLabel->setBuddy(c_scalingFactors);
    gridLayout_5->addWidget(c_playSounds, 1, 1);
    gridLayout_5->addWidget(c_activityAutoComplete, 2, 1);
    gridLayout_5->addWidget(c_sendUsageStatistics, 3, 1);
    gridLayout_5->addWidget(c_checkForUpdates, 4, 1);
    gridLayout_5->addItem(hSpacer(), 4, 2);
    gridLayout_5->addWidget(c_scalingFactorsLabel, 5, 0);
    gridLayout_5->addWidget(c_scalingFactors, 5, 1);
    gridLayout_5->addItem(vSpacer(), 6, 1);
    c_tabWidget->addTab(t, tr("Other"));
}

void CPreferencesWindow::setupShortcutsTab()
{
    QWidget* t = c_shortcutsTab = make<QWidget>(c_tabWidget, "c_shortcutsTab");
    gridLayout_6 = grid(t, "gridLayout_6");
    label_8 = rightLabel(t, "label_8", tr("Start Tracking"));
    label_8->setFrameShape(QFrame::NoFrame);
    label_9 = rightLabel(t, "label_9", tr("Stop Tracking"));
    label_10 = rightLabel(t, "label_10", tr("Show Activity Window"));
    label_11 = rightLabel(t, "label_11", tr("Show Project List"));
    label_12 = rightLabel(t, "label_12", tr("Reject Image(s) in Review"));
    c_startTrackingKey = make<::CShortcutEdit>(t, "c_startTrackingKey");
    c_stopTrackingKey = make<::CShortcutEdit>(t, "c_stopTrackingKey");
    c_showActivityWindowKey = make<::CShortcutEdit>(t, "c_showActivityWindowKey");
    c_showProjectListKey = make<::CShortcutEdit>(t, "c_showProjectListKey");
    c_rejectImagesInReviewKey = make<::CShortcutEdit>(t, "c_rejectImagesInReviewKey");
    const std::pair<QLabel*, ::CShortcutEdit*> rows[] = {{label_8, c_startTrackingKey},
                                                       {label_9, c_stopTrackingKey},
                                                       {label_10, c_showActivityWindowKey},
                                                       {label_11, c_showProjectListKey},
                                                       {label_12, c_rejectImagesInReviewKey}};
    const int rowNumbers[] = {0, 1, 5, 6, 7};
    for (int i = 0; i < 5; ++i) {
        gridLayout_6->addWidget(rows[i].first, rowNumbers[i], 1);
        gridLayout_6->addWidget(rows[i].second, rowNumbers[i], 2);
    }
    // Spacers on both sides keep the labels and editors centred in the tab.
    gridLayout_6->addItem(hSpacer(), 5, 0);
    gridLayout_6->addItem(hSpacer(), 5, 3);
    c_tabWidget->addTab(t, tr("Shortcuts"));
}

void CPreferencesWindow::setupProxyTab()
{
    QWidget* t = c_proxyTab = make<QWidget>(c_tabWidget, "c_proxyTab");
    c_proxyGridLayout = grid(t, "c_proxyGridLayout");
    c_proxyGridLayout->setSpacing(5);
    const QMargins m = c_proxyGridLayout->contentsMargins();
    c_proxyGridLayout->setContentsMargins(35, 10, m.right(), 10);
    c_proxySettingsLabel = rightLabel(t, "c_proxySettingsLabel", tr("Proxy settings:"));
    c_proxySettingsLabel->setAlignment(Qt::AlignRight | Qt::AlignTop);
    c_noProxy = make<QRadioButton>(t, "c_noProxy", tr("No proxy"));
    c_autoDetectProxy = make<QRadioButton>(t, "c_autoDetectProxy", tr("Auto-detect"));
    c_manualProxy = make<QRadioButton>(t, "c_manualProxy", tr("Manual"));
    c_proxyTypeLabel = rightLabel(t, "c_proxyTypeLabel", tr("Proxy type:"));
    c_proxyType = make<QComboBox>(t, "c_proxyType");
    c_proxyType->addItem(QStringLiteral("HTTP"));
    c_proxyType->addItem(QStringLiteral("SOCKS5"));
    c_proxyServerLabel = rightLabel(t, "c_proxyServerLabel", tr("Server:"));
    c_proxyServer = make<QLineEdit>(t, "c_proxyServer");
    c_proxyPortSeparatorLabel = make<QLabel>(t, "c_proxyPortSeparatorLabel", QStringLiteral(":"));
    c_proxyPort = make<QLineEdit>(t, "c_proxyPort");
    c_proxyPort->setMaximumWidth(70);
    c_proxyAuthenticate = make<QCheckBox>(t, "c_proxyAuthenticate", tr("Proxy server requires a password"));
    c_proxyUsernameLabel = rightLabel(t, "c_proxyUsernameLabel", tr("Username:"));
    c_proxyUsername = make<QLineEdit>(t, "c_proxyUsername");
    c_proxyPasswordLabel = rightLabel(t, "c_proxyPasswordLabel", tr("Password:"));
    c_proxyPassword = make<QLineEdit>(t, "c_proxyPassword");
    c_proxyPassword->setEchoMode(QLineEdit::Password);
    c_proxyTypeLabel->setBuddy(c_proxyType);
    c_proxyServerLabel->setBuddy(c_proxyServer);
    c_proxyUsernameLabel->setBuddy(c_proxyUsername);
    c_proxyPasswordLabel->setBuddy(c_proxyPassword);

    c_proxyGridLayout->addWidget(c_proxySettingsLabel, 0, 0, 3, 1);
    c_proxyGridLayout->addItem(new QSpacerItem(10, 20, QSizePolicy::Fixed, QSizePolicy::Minimum), 1, 1);
    c_proxyGridLayout->addWidget(c_noProxy, 0, 2);
    c_proxyGridLayout->addWidget(c_autoDetectProxy, 1, 2);
    c_proxyGridLayout->addWidget(c_manualProxy, 2, 2);
    c_proxyGridLayout->addWidget(c_proxyTypeLabel, 4, 0);
    c_proxyGridLayout->addWidget(c_proxyType, 4, 2);
    c_proxyGridLayout->addWidget(c_proxyServerLabel, 5, 0);
    c_proxyGridLayout->addWidget(c_proxyServer, 5, 2);
    c_proxyGridLayout->addWidget(c_proxyPortSeparatorLabel, 5, 3);
    c_proxyGridLayout->addWidget(c_proxyPort, 5, 4);
    c_proxyGridLayout->addItem(hSpacer(), 5, 5);
    c_proxyGridLayout->addWidget(c_proxyAuthenticate, 6, 2);
    c_proxyGridLayout->addWidget(c_proxyUsernameLabel, 7, 0);
    c_proxyGridLayout->addWidget(c_proxyUsername, 7, 2);
    c_proxyGridLayout->addWidget(c_proxyPasswordLabel, 8, 0);
    c_proxyGridLayout->addWidget(c_proxyPassword, 8, 2);
    c_tabWidget->addTab(t, tr("Proxy"));
}

} // namespace Ui

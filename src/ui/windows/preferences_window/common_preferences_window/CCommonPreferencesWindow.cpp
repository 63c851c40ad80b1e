#include "ui/windows/preferences_window/common_preferences_window/CCommonPreferencesWindow.h"

#include "core/common/CAbstractSoftwareUpdater.h"
#include "core/common/DeveloperEnvironment.h"
#include "core/logging/Log.h"
#include "core/settings/CAbstractSettingList.h"
#include "core/settings/CSetting.h"
#include "core/user/CUser.h"
#include "tracking/input/CAbstractInputActivityMonitor.h"
#include "tracking/manager/CAbstractTrackingManager.h"
#include "tracking/snapshots/image_shooter/CAbstractCameraList.h"
#include "ui/analytics/CAbstractUsageTracker.h"
#include "ui/shortcuts/CShortcutManager.h"
#include "ui/windows/helpers/win_util/CWinUtil.h"
#include "ui/windows/helpers/win_util/WidgetToolTip.h"
#include "ui/windows/preferences_window/BuddyLabelText.h"
#include "ui/windows/preferences_window/CPreferencesTabWidget.h"
#include "ui/windows/preferences_window/CPreferencesWindow.h"
#include "ui/windows/preferences_window/CShortcutEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

using namespace PN::Core::Settings;

namespace {

QString eventName(const QString& name)
{
    return QStringLiteral("Preferences Dialog %1").arg(name);
}

// "15 minutes" is reported as "15 Minutes".
QString capitalizeWords(const QString& text)
{
    QStringList words = text.split(QLatin1Char(' '));
    for (QString& word : words)
        if (!word.isEmpty()) word[0] = word.at(0).toUpper();
    return words.join(QLatin1Char(' '));
}

} // namespace

CCommonPreferencesWindow::CCommonPreferencesWindow(const Deps& deps)
    : CBasicWindowQt(nullptr)
    , m_deps(deps)
{
    m_cameraRefreshTimer.setInterval(1000);
    connect(&m_cameraRefreshTimer, &QTimer::timeout, m_deps.get<CAbstractCameraList>().get(),
            &CAbstractCameraList::refresh);
    connect(m_deps.get<CUser>().get(), &CUser::authenticatedChanged, this, &CCommonPreferencesWindow::updateTabs);
}

CCommonPreferencesWindow::~CCommonPreferencesWindow() = default;

QString CCommonPreferencesWindow::lockedWhileTrackingText()
{
    static const QString text = QCoreApplication::translate(
        "QObject", "It's not possible to change this setting while tracking. Stop tracking to change it.");
    return text;
}

QString CCommonPreferencesWindow::enforcedRequirementText()
{
    static const QString text = QCoreApplication::translate(
        "QObject", "This option is forcefully %1 and cannot be changed while tracking since you\u2019re working on "
                   "a project with associated tracking requirements set by the client.");
    return text;
}

void CCommonPreferencesWindow::initControls()
{
    Ui::CPreferencesWindow* form = ui();
    m_checkBoxBindings = {{form->c_allowScreenshots, TakeScreenshots},
                          {form->c_allowCamerashots, TakeCamerashots},
                          {form->c_allowReviewImagesBeforeUpload, ReviewImagesBeforeUpload},
                          {form->c_askForActivityAtTrackingStart, ActivityDescriptionOnTrackingStart},
                          {form->c_askForActivityAtTrackingEndIfEmptyDescription, ActivityDescriptionOnTrackingEnd},
                          {form->c_blurScreenshots, BlurScreenshots},
                          {form->c_blurCamerashots, BlurWebcamshots},
                          {form->c_trackKeyboardHits, TrackKeyboardHits},
                          {form->c_trackMouseHits, TrackMouseClicks},
                          {form->c_playSounds, PlaySounds},
                          {form->c_sendUsageStatistics, SendUsageStatistics},
                          {form->c_resumeTrackingAfterIdle, ResumeTrackingAfterIdle},
                          {form->c_randomizedTracking, RandomizedTracking},
                          {form->c_activityAutoComplete, ActivityAutoComplete}};
    m_shortcutEditBindings = {{form->c_startTrackingKey, StartTrackingHotkey},
                              {form->c_stopTrackingKey, StopTrackingHotkey},
                              {form->c_showActivityWindowKey, ShowActivityWindowHotkey},
                              {form->c_showProjectListKey, ShowProjectListHotkey},
                              {form->c_rejectImagesInReviewKey, RemoveImagesInReviewHotkey}};
    for (int i = 0; i < 6; ++i)
        form->c_tabWidget->setTabIcon(i, QIcon(QStringLiteral(":/res/images/preferences_window/%1.svg").arg(i + 1)));
    updateProxyControls();
    bindControls();
    refreshControls();
    connect(m_deps.get<CAbstractTrackingManager>().get(), &CAbstractTrackingManager::trackingChanged, this,
            [this] { updateControlStates(); });
    connect(m_deps.get<CUser>().get(), &CUser::signedOff, this, [this] { close(); });
    m_proxyApplyTimer.setSingleShot(true);
    m_proxyApplyTimer.setInterval(10000);
    connect(&m_proxyApplyTimer, &QTimer::timeout, this, &CCommonPreferencesWindow::applyProxyEdits);
}

void CCommonPreferencesWindow::bindControls()
{
    Ui::CPreferencesWindow* form = ui();
    for (const auto& [box, id] : m_checkBoxBindings) bindCheckBox(box, id);
    bindComboBox(form->c_snapshotIntervals, TrackingInterval, trackingIntervalChoices());
    bindComboBox(form->c_activityReminderIntervals, ActivityDescriptionInterval, activityUpdateIntervalChoices());
    bindComboBox(form->c_snapshotNotificationDelays, ImageReviewingTime, imageReviewTimeChoices());
    bindComboBox(form->c_idleTimeouts, IdleTimeout, idleTimeoutChoices());
    bindComboBox(form->c_scalingFactors, ScalingFactor, scalingFactorChoices());
    initCameraChoices();
    bindRadioButton(form->c_primaryMonitor, 1);
    bindRadioButton(form->c_allMonitors, 0);
    bindAutomaticChecksCheckBox();
    initProxyOptions();
    for (const auto& [edit, id] : m_shortcutEditBindings) bindShortcutEdit(edit, id);
    connect(m_deps.get<CShortcutManager>().get(), &CShortcutManager::shortcutRegistrationStateChanged, this,
            &CCommonPreferencesWindow::onShortcutRegistrationStateChanged);
    const QPixmap warning = QIcon(QStringLiteral(":/res/images/preferences_window/warning-icon@2x.png"))
                                .pixmap(QSize(15, 14), QIcon::Normal, QIcon::Off);
    form->c_keyboardTrackingWarning->setPixmap(warning);
    form->c_mouseTrackingWarning->setPixmap(warning);
}

void CCommonPreferencesWindow::bindCheckBox(QAbstractButton* box, Id id)
{
    loadCheckBox(box, id);
    disconnect(box, nullptr, this, nullptr);
    connect(box, &QAbstractButton::clicked, this, [this, box, id] { setSetting(id, box->isChecked()); });
}

void CCommonPreferencesWindow::bindComboBox(QComboBox* box, Id id, const ChoiceItemList& choices)
{
    disconnect(box, nullptr, this, nullptr);
    box->clear();
    for (const SChoiceItem& choice : choices) box->addItem(choice.text, choice.value);
    loadComboBox(box, id);
    connect(box, &QComboBox::currentIndexChanged, this, [this, box, id] { onComboIndexChanged(box, id); });
}

void CCommonPreferencesWindow::bindRadioButton(QAbstractButton* button, int value)
{
    loadRadioButton(button, value);
    disconnect(button, nullptr, this, nullptr);
    connect(button, &QAbstractButton::clicked, this, [this, value] { setSetting(ScreenshotPolicy, value); });
}

void CCommonPreferencesWindow::bindAutomaticChecksCheckBox()
{
    QCheckBox* box = ui()->c_checkForUpdates;
    auto updater = m_deps.get<CAbstractSoftwareUpdater>();
    box->setChecked(updater->isAutomaticChecksEnabled());
    disconnect(box, nullptr, this, nullptr);
    connect(box, &QAbstractButton::clicked, this, [updater](bool checked) { updater->setAutomaticChecksEnabled(checked); });
    connect(updater.get(), &CAbstractSoftwareUpdater::automaticChecksEnabledChanged, box, &QAbstractButton::setChecked,
            Qt::UniqueConnection);
}

void CCommonPreferencesWindow::loadCheckBox(QAbstractButton* box, Id id)
{
    box->setChecked(settingValue(id).toBool());
}

void CCommonPreferencesWindow::loadComboBox(QComboBox* box, Id id)
{
    if (id == TrackingInterval && Util::hasTrackingIntervalOverride()) {
        box->setCurrentIndex(0);
        return;
    }
    const QVariant value = settingValue(id);
    if (box->currentIndex() >= 0 && box->currentData() == value) return;
    for (int i = 0; i < box->count(); ++i) {
        if (box->itemData(i) == value) {
            box->setCurrentIndex(i);
            return;
        }
    }
}

void CCommonPreferencesWindow::loadRadioButton(QAbstractButton* button, int value)
{
    button->setChecked(settingValue(ScreenshotPolicy).toInt() == value);
}

void CCommonPreferencesWindow::refreshControls()
{
    Ui::CPreferencesWindow* form = ui();
    for (const auto& [box, id] : m_checkBoxBindings) loadCheckBox(box, id);
    loadComboBox(form->c_snapshotIntervals, TrackingInterval);
    loadComboBox(form->c_activityReminderIntervals, ActivityDescriptionInterval);
    loadComboBox(form->c_snapshotNotificationDelays, ImageReviewingTime);
    loadComboBox(form->c_idleTimeouts, IdleTimeout);
    loadComboBox(form->c_cameras, DefaultCamera);
    loadRadioButton(form->c_primaryMonitor, 1);
    loadRadioButton(form->c_allMonitors, 0);
    for (const auto& [edit, id] : m_shortcutEditBindings) edit->setValue(settingValue(id));
    form->c_checkForUpdates->setChecked(m_deps.get<CAbstractSoftwareUpdater>()->isAutomaticChecksEnabled());
    updateControlStates();
}

void CCommonPreferencesWindow::updateTabs()
{
    const bool signedIn = m_deps.get<CUser>()->isAuthenticated();
    Ui::CPreferencesWindow* form = ui();
    for (QWidget* tab : {form->c_generalTab, form->c_advancedTab, form->c_trackingSourcesTab, form->c_shortcutsTab})
        form->c_tabWidget->setTabEnabled(form->c_tabWidget->indexOf(tab), signedIn);
}

void CCommonPreferencesWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier)
        close();
    else
        CBasicWindowQt::keyPressEvent(event);
}

void CCommonPreferencesWindow::showEvent(QShowEvent* event)
{
    logInfo(QStringLiteral("Reading list of available cameras in the system"));
    m_deps.get<CAbstractCameraList>()->refresh();
    m_cameraRefreshTimer.start();
    updateTabs();
    m_deps.get<CShortcutManager>()->emitRegistrationStates();
    CBasicWindowQt::showEvent(event);
}

void CCommonPreferencesWindow::hideEvent(QHideEvent* event)
{
    m_cameraRefreshTimer.stop();
    m_proxyApplyTimer.stop();
    applyProxyEdits();
    QWidget::hideEvent(event);
}

void CCommonPreferencesWindow::connectUsageTracking()
{
    auto tracker = m_deps.get<CAbstractUsageTracker>();
    auto track = [tracker](const char* kind, const QString& name) {
        tracker->trackUiControlInteracted(kind, name.toUtf8().constData());
    };
    CWinUtil::forEachChildWidget(this, [this, track](QWidget* widget) {
        if (auto* box = qobject_cast<QCheckBox*>(widget)) {
            connect(box, &QCheckBox::stateChanged, this,
                    [track, box] { track("Checkbox", eventName(box->text())); });
        } else if (auto* radio = qobject_cast<QRadioButton*>(widget)) {
            connect(radio, &QRadioButton::clicked, this,
                    [track, radio] { track("RadioButton", eventName(radio->text())); });
        } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            const QString buddy = buddyLabelText(combo);
            connect(combo, &QComboBox::currentTextChanged, this, [track, buddy](const QString& text) {
                track("ComboBox", eventName(QStringLiteral("%1 %2").arg(buddy, capitalizeWords(text))));
            });
        } else if (auto* tabs = qobject_cast<QTabWidget*>(widget->parentWidget()); tabs && !m_tabBarTracked) {
            m_tabBarTracked = true;
            connect(tabs, &QTabWidget::tabBarClicked, this, [track, tabs](int index) {
                track("Button", eventName(tabs->tabText(index)) + QStringLiteral(" Tab"));
            });
        } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            QString buddy = buddyLabelText(edit);
            if (buddy.isEmpty()) buddy = QStringLiteral("Port");
            connect(edit, &QLineEdit::editingFinished, this,
                    [track, buddy] { track("LineEdit", eventName(buddy) + QStringLiteral(" Changed")); });
        } else if (auto* shortcut = qobject_cast<CShortcutEdit*>(widget)) {
            const QString name = QStringLiteral("Preferences Dialog %1 Shortcut").arg(buddyLabelText(shortcut));
            connect(shortcut, &CShortcutEdit::typingStarted, this, [track, name] { track("ShortcutEdit", name); });
        }
    });
}

void CCommonPreferencesWindow::setSetting(Id id, const QVariant& value)
{
    m_deps.get<CAbstractSettingList>()->setting(id)->setValue(value);
}

QVariant CCommonPreferencesWindow::settingValue(Id id) const
{
    return m_deps.get<CAbstractSettingList>()->setting(id)->value();
}

bool CCommonPreferencesWindow::isEnforced(Id id) const
{
    return m_deps.get<CAbstractSettingList>()->setting(id)->isEnforced();
}

void CCommonPreferencesWindow::explain(QWidget* widget, const QString& text)
{
    Util::setWidgetToolTip(widget, text, 250);
}

#pragma once
// The logic of the preferences window: every control is bound to one setting,
// writes it the moment the user changes the control and is re-read whenever any
// setting changes, so the window always shows what is stored (values that a
// project's tracking requirements impose included). The platform window
// supplies the widget tree through ui() and calls initControls once it exists.
#include "core/settings/SettingIds.h"
#include "ui/windows/CBasicWindowQt.h"
#include "ui/windows/preferences_window/ChoiceLists.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QTimer>
#include <di++/di++>

class CAbstractCameraList;
class CAbstractInputActivityMonitor;
class CAbstractNetworkAccessManager;
class CAbstractSettingList;
class CAbstractSoftwareUpdater;
class CAbstractTrackingManager;
class CAbstractUsageTracker;
class CShortcutManager;
class CShortcutEdit;
class CUser;
class QAbstractButton;
class QComboBox;

namespace Ui {
class CPreferencesWindow;
}

class CCommonPreferencesWindow : public CBasicWindowQt
{
    Q_OBJECT

public:
    using Deps = di::Deps<CAbstractSettingList, CAbstractInputActivityMonitor, CAbstractSoftwareUpdater,
                          CAbstractCameraList, CShortcutManager, CUser, CAbstractTrackingManager,
                          CAbstractNetworkAccessManager, CAbstractUsageTracker>;

    explicit CCommonPreferencesWindow(const Deps& deps);
    ~CCommonPreferencesWindow() override;

    WindowType windowType() const override { return WindowType::Preferences; }

    // The two explanations several controls share.
    static QString lockedWhileTrackingText();
    static QString enforcedRequirementText();

    // Name of the radio buttons' property that holds their proxy mode.
    static const char* const kSettingProperty;

public slots:
    // Only "Other" and "Proxy" are usable without a signed-in user.
    void updateTabs();

protected:
    virtual Ui::CPreferencesWindow* ui() const = 0;
    virtual void bindControls();
    virtual void loadCheckBox(QAbstractButton* box, PN::Core::Settings::Id id);
    virtual void loadComboBox(QComboBox* box, PN::Core::Settings::Id id);
    virtual void loadRadioButton(QAbstractButton* button, int value);
    virtual void refreshControls();
    virtual void updateControlStates();

    // Binds and loads every control; the platform window calls it once its form exists.
    void initControls();
    // Reports every user action on a control to the usage analytics.
    void connectUsageTracking();

    // The proxy tab: refills the fields from settings 43-49 and enables what the mode allows.
    void updateProxyControls();
    void initProxyOptions();
    // Writes the four text fields together and applies the proxy.
    void applyProxyEdits();

    void showEvent(QShowEvent* event) override;
    // Esc closes the window (a shortcut editor being recorded keeps its Esc).
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    Deps m_deps;

private:
    void bindCheckBox(QAbstractButton* box, PN::Core::Settings::Id id);
    void bindComboBox(QComboBox* box, PN::Core::Settings::Id id, const ChoiceItemList& choices);
    void bindRadioButton(QAbstractButton* button, int value);
    void bindAutomaticChecksCheckBox();
    void bindShortcutEdit(CShortcutEdit* edit, PN::Core::Settings::Id id);
    void onComboIndexChanged(QComboBox* box, PN::Core::Settings::Id id);
    void initCameraChoices();
    void fillCameraChoices(const QStringList& names);
    void onShortcutRegistrationStateChanged(PN::Core::Settings::Id id, bool success);
    void onProxyModeToggled(QAbstractButton* button, bool checked);
    void setSetting(PN::Core::Settings::Id id, const QVariant& value);
    QVariant settingValue(PN::Core::Settings::Id id) const;
    bool isEnforced(PN::Core::Settings::Id id) const;
    void explain(QWidget* widget, const QString& text);

    QList<QPair<QAbstractButton*, PN::Core::Settings::Id>> m_checkBoxBindings;
    QList<QPair<CShortcutEdit*, PN::Core::Settings::Id>> m_shortcutEditBindings;
    QTimer m_cameraRefreshTimer;
    QTimer m_proxyApplyTimer;
    bool m_tabBarTracked = false;
    // Set while the proxy fields are refilled from the settings, so that the
    // controls' own signals do not write back.
    bool m_updatingProxyControls = false;
    // The user typed into a proxy field and that text is not applied yet.
    bool m_proxyEditsPending = false;
    // The conflict report of the shortcut manager, connected to the one
    // editor that records, from its typingStarted to its typingFinished.
    QHash<CShortcutEdit*, QMetaObject::Connection> m_conflictConnections;
};

#pragma once
// Turns the hot-key settings into QxtGlobalShortcut objects, keeps them in step
// with the settings and announces a pressed hot key as the id of its setting.
// It does not act on a hot key itself. For the preferences window it offers a
// typing mode, in which pressing an existing hot key reports that the sequence
// is taken instead of firing it, and it reports whether each hot key could be
// registered. Main thread only.
#include "core/settings/CAbstractHotkeyNotifier.h"
#include "core/settings/SettingIds.h"

#include <di++/di++>

#include <QKeySequence>
#include <QMap>
#include <QVariant>

class CAbstractSettingList;
class CSetting;
class QxtGlobalShortcut;

// What a pressed hot key asks for, by the id it is announced with: the id of
// its setting, or (developer test mode only) one of the ids no setting has.
enum class HotkeyCommand : int {
    StartTracking = PN::Core::Settings::StartTrackingHotkey,
    StopTracking = PN::Core::Settings::StopTrackingHotkey,
    ChangeActivityDescription = PN::Core::Settings::ShowActivityWindowHotkey,
    ShowMainWindow = PN::Core::Settings::ShowProjectListHotkey,
    RejectSnapshot = PN::Core::Settings::RemoveImagesInReviewHotkey,
    CreateSnapshot = 17,
    Crash = 18,
    FreezeUi = 19,
    SuspendResume = 20,
    ToggleConnection = 21,
    ToggleUploads = 22,
    FullSync = 23,
};

class CShortcutManager : public CAbstractHotkeyNotifier
{
    Q_OBJECT

public:
    using Deps = di::Deps<CAbstractSettingList>;

    // registerShortcuts: register the hot keys now and follow setting changes.
    explicit CShortcutManager(const Deps& deps, bool registerShortcuts = true);
    ~CShortcutManager() override;

    void onNewSequenceTypingStarted();
    void onNewSequenceTypingFinished();
    bool isTyping() const { return m_typing; }

    // Applies a newly recorded sequence of a hot key and reports the result.
    void updateShortcut(PN::Core::Settings::Id id, const QVariant& value);
    // shortcutRegistrationStateChanged for every shortcut, in ascending id order.
    void emitRegistrationStates();
    // Disabled: every hot key moves to a placeholder (F1 to F5) and stays silent.
    void setEnabled(bool enabled);

    bool registerShortcut(PN::Core::Settings::Id id, int combination);
    bool isKeyCombinationAssigned(int code) const;

    static int keyCombinationFromSetting(const QVariant& value);
    static QVariantList modifierKeysOfSetting(const CSetting* setting);
    // The hot-key settings, in the order they are registered.
    static const QList<PN::Core::Settings::Id>& hotkeyIds();

    // The shortcut of an id; null when there is none.
    QxtGlobalShortcut* shortcut(PN::Core::Settings::Id id) const { return m_shortcuts.value(id); }
    QList<PN::Core::Settings::Id> shortcutIds() const { return m_shortcuts.keys(); }

signals:
    // hotkeyPressed (CAbstractHotkeyNotifier) announces a pressed hot key.
    void keySequenceIsAlreadyBeingUsed(QKeySequence keySequence);
    void shortcutRegistrationStateChanged(PN::Core::Settings::Id id, bool success);

public slots:
    void onHotkeyPressed(QxtGlobalShortcut* shortcut);
    void onSettingChanged(PN::Core::Settings::Id id, QVariant value);

private:
    void registerAtStartup();
    void registerFreeAlternative(PN::Core::Settings::Id id, int combination);

    Deps m_deps;
    QMap<PN::Core::Settings::Id, QxtGlobalShortcut*> m_shortcuts;
    bool m_typing = false;
};

/*
 * Creates one QxtGlobalShortcut per hot-key setting at startup and moves a refused default to a
 * free letter. A setting holds a list of key codes, which keyCombinationFromSetting folds into the
 * single number a QKeySequence takes. m_shortcuts owns the shortcuts by id, and onHotkeyPressed
 * searches it backwards to turn a pressed shortcut into its id. Later changes arrive through
 * updateShortcut, onSettingChanged or setEnabled, which rebind the existing objects.
 */
#include "ui/shortcuts/CShortcutManager.h"

#include "core/common/DeveloperEnvironment.h"
#include "core/settings/CAbstractSettingList.h"
#include "core/settings/CSetting.h"
#include "ui/shortcuts/QxtGlobalShortcut.h"

using namespace PN::Core::Settings;

namespace {

// Settings store a modifier as a key code (Qt::Key_Control), while a combination needs its flag
// bit (Qt::ControlModifier).
const QMap<int, int>& modifierKeys()
{
    static const QMap<int, int> map{
        {Qt::Key_Control, Qt::ControlModifier},
        {Qt::Key_Meta, Qt::MetaModifier},
        {Qt::Key_Shift, Qt::ShiftModifier},
        {Qt::Key_Alt, Qt::AltModifier},
    };
    return map;
}

// Covers the flags from Shift (0x02000000) upwards. 0x01000000 is left out because it belongs to
// the codes of keys such as Qt::Key_F7.
constexpr int kModifierBits = int(0xFE000000);

// Developer test mode only: hot keys without settings.
struct STestHotkey
{
    Id id;
    int combination;
};

const STestHotkey s_testHotkeys[] = {
    {Id(HotkeyCommand::CreateSnapshot), (Qt::ControlModifier | Qt::AltModifier | Qt::Key_8).toCombined()},
    {Id(HotkeyCommand::Crash), (Qt::ShiftModifier | Qt::ControlModifier | Qt::MetaModifier | Qt::Key_F7).toCombined()},
    {Id(HotkeyCommand::SuspendResume),
     (Qt::ShiftModifier | Qt::ControlModifier | Qt::MetaModifier | Qt::Key_S).toCombined()},
    {Id(HotkeyCommand::ToggleConnection),
     (Qt::ShiftModifier | Qt::ControlModifier | Qt::MetaModifier | Qt::Key_O).toCombined()},
    {Id(HotkeyCommand::ToggleUploads),
     (Qt::ShiftModifier | Qt::ControlModifier | Qt::MetaModifier | Qt::Key_U).toCombined()},
    {Id(HotkeyCommand::FullSync),
     (Qt::ShiftModifier | Qt::ControlModifier | Qt::MetaModifier | Qt::Key_F).toCombined()},
    {Id(HotkeyCommand::FreezeUi),
     (Qt::ShiftModifier | Qt::ControlModifier | Qt::MetaModifier | Qt::Key_Q).toCombined()},
};

} // namespace

const QList<Id>& CShortcutManager::hotkeyIds()
{
    // The position also picks the placeholder in setEnabled: F1 for the first id, F5 for the last.
    static const QList<Id> ids{StartTrackingHotkey, StopTrackingHotkey, ShowActivityWindowHotkey,
                               ShowProjectListHotkey, RemoveImagesInReviewHotkey};
    return ids;
}

CShortcutManager::CShortcutManager(const Deps& deps, bool registerShortcuts) : m_deps(deps)
{
    if (!registerShortcuts) return;
    registerAtStartup();
    // Connected after the startup pass, so values written there do not come back through
    // onSettingChanged.
    connect(m_deps.get<CAbstractSettingList>().get(), &CAbstractSettingList::settingChanged,
            this, &CShortcutManager::onSettingChanged);
}

CShortcutManager::~CShortcutManager()
{
    // The shortcuts are created without a parent, so the map is their owner.
    qDeleteAll(m_shortcuts);
}

void CShortcutManager::registerAtStartup()
{
    const auto settings = m_deps.get<CAbstractSettingList>();
    for (Id id : hotkeyIds()) {
        CSetting* setting = settings->setting(id);
        // An empty list counts as unset and takes the default before the combination is computed.
        if (setting->value().toList().isEmpty())
            setting->setValue(setting->defaultValue(), false);
        const int combination = keyCombinationFromSetting(setting->value());
        // Only a refused default moves to another letter; a refused combination that differs from
        // the default is left in the setting.
        if (!registerShortcut(id, combination) && setting->value() == setting->defaultValue())
            registerFreeAlternative(id, combination);
    }
    if (Util::isTestMode()) {
        for (const STestHotkey& hotkey : s_testHotkeys)
            registerShortcut(hotkey.id, hotkey.combination);
    }
}

// Keeps the modifiers and tries A to Z with them. For Ctrl+Alt+8 (0x0C000038) the mask leaves
// 0x0C000000, so the first candidate is 0x0C000041, Ctrl+Alt+A. If no letter works, the setting
// keeps its value.
void CShortcutManager::registerFreeAlternative(Id id, int combination)
{
    CSetting* setting = m_deps.get<CAbstractSettingList>()->setting(id);
    for (int letter = Qt::Key_A; letter <= Qt::Key_Z; ++letter) {
        // A letter used by any hot-key setting is skipped, whatever modifiers go with it there.
        if (isKeyCombinationAssigned(letter)) continue;
        if (registerShortcut(id, (combination & kModifierBits) | letter)) {
            // Written back in the setting's own form, modifier key codes first and the letter
            // last, so the next start reads the combination just registered.
            QVariantList value = modifierKeysOfSetting(setting);
            value.append(letter);
            setting->setValue(value, false);
            return;
        }
    }
}

bool CShortcutManager::registerShortcut(Id id, int combination)
{
    // Deleting the null of an unknown id does nothing. An old shortcut must go first, because its
    // destructor releases a key the new one may ask for.
    delete m_shortcuts.value(id);
    auto* shortcut = new QxtGlobalShortcut(QKeySequence(combination));
    // A refused shortcut is kept as well, so emitRegistrationStates can report it.
    m_shortcuts.insert(id, shortcut);
    if (shortcut->isRegistered()) {
        connect(shortcut, &QxtGlobalShortcut::activated, this, [this, shortcut] { onHotkeyPressed(shortcut); });
        shortcut->setEnabled(true);
    }
    return shortcut->isRegistered();
}

void CShortcutManager::onNewSequenceTypingStarted()
{
    m_typing = true;
}

void CShortcutManager::onNewSequenceTypingFinished()
{
    m_typing = false;
}

void CShortcutManager::updateShortcut(Id id, const QVariant& value)
{
    const int combination = keyCombinationFromSetting(value);
    bool result = false;
    if (QxtGlobalShortcut* shortcut = m_shortcuts.value(id))
        result = shortcut->setShortcut(QKeySequence(combination));
    else
        result = registerShortcut(id, combination);
    emit shortcutRegistrationStateChanged(id, result);
}

void CShortcutManager::emitRegistrationStates()
{
    for (auto it = m_shortcuts.cbegin(); it != m_shortcuts.cend(); ++it)
        emit shortcutRegistrationStateChanged(it.key(), it.value()->isRegistered());
}

// Works through hotkeyIds, so the test hot keys are left as they are.
void CShortcutManager::setEnabled(bool enabled)
{
    const auto settings = m_deps.get<CAbstractSettingList>();
    int n = 0;
    for (Id id : hotkeyIds()) {
        QxtGlobalShortcut* shortcut = m_shortcuts.value(id);
        if (shortcut) {
            // Enabling reads the setting again, because the placeholder has replaced the real
            // combination in the shortcut.
            const int combination = enabled ? keyCombinationFromSetting(settings->setting(id)->value())
                                            : Qt::Key_F1 + n;
            shortcut->setShortcut(QKeySequence(combination));
            shortcut->setEnabled(enabled);
        }
        // Counted for a missing shortcut too, so every id keeps its own F key.
        ++n;
    }
}

// Compares single key codes, not whole combinations: with Control and A in a setting, Qt::Key_A
// alone counts as assigned.
bool CShortcutManager::isKeyCombinationAssigned(int code) const
{
    const auto settings = m_deps.get<CAbstractSettingList>();
    for (Id id : hotkeyIds()) {
        const QVariantList keys = settings->setting(id)->value().toList();
        for (const QVariant& key : keys)
            if (key.toInt() == code) return true;
    }
    return false;
}

// Control, Alt and 8 give 0x04000000 | 0x08000000 | 0x38 = 0x0C000038. The codes are ORed, so a
// list should hold one ordinary key at most; two would merge into a different code. An empty list
// gives 0, which binds nothing.
int CShortcutManager::keyCombinationFromSetting(const QVariant& value)
{
    int combination = 0;
    const QVariantList keys = value.toList();
    for (const QVariant& element : keys) {
        // A settings file gives the codes back as text.
        const int code = element.toInt();
        combination |= modifierKeys().value(code, code);
    }
    return combination;
}

QVariantList CShortcutManager::modifierKeysOfSetting(const CSetting* setting)
{
    QVariantList modifiers;
    const QVariantList keys = setting->value().toList();
    for (const QVariant& element : keys)
        if (modifierKeys().contains(element.toInt())) modifiers.append(element.toInt());
    return modifiers;
}

void CShortcutManager::onHotkeyPressed(QxtGlobalShortcut* shortcut)
{
    if (m_typing) {
        emit keySequenceIsAlreadyBeingUsed(shortcut->shortcut());
        return;
    }
    for (auto it = m_shortcuts.cbegin(); it != m_shortcuts.cend(); ++it) {
        if (it.value() == shortcut) {
            emit hotkeyPressed(it.key());
            return;
        }
    }
    // A shortcut that is not in the map is announced as id 0.
    emit hotkeyPressed(Id(0));
}

void CShortcutManager::onSettingChanged(Id id, QVariant value)
{
    QxtGlobalShortcut* shortcut = m_shortcuts.value(id);
    // Settings that are not hot keys have no entry in the map and end here.
    if (!shortcut) return;
    // Any change re-registers, so that a reset of all settings moves the hot keys
    // too. In the preferences flow (setting first, then updateShortcut) the later
    // updateShortcut registers the same sequence again, which is harmless.
    const bool result = shortcut->setShortcut(QKeySequence(keyCombinationFromSetting(value)));
    emit shortcutRegistrationStateChanged(id, result);
}

/*
 * Splits a key sequence into a Qt key and modifiers, translates both into a native pair and files
 * the shortcut under it in s_registry, where activateRegisteredShortcut finds it. The mode flag
 * decides the form of the native key and whether X is asked for a grab. Registering and
 * unregistering compute the pair separately, so both must happen in the same mode. The shared data
 * has no lock and needs a single thread.
 */
#include "ui/shortcuts/QxtGlobalShortcutPrivate.h"

#include "ui/shortcuts/CNativeEventFilter.h"
#include "ui/shortcuts/QxtGlobalShortcut.h"
#include "ui/shortcuts/X11KeyGrab.h"

#include <QAbstractEventDispatcher>
#include <QDebug>
#include <QHash>
#include <QKeySequence>
#include <QPair>

namespace {

using NativePair = QPair<quint32, quint32>;

// Process-wide data shared by every shortcut.
QHash<NativePair, QxtGlobalShortcut*> s_registry;
int s_livingPrivates = 0;
CNativeEventFilter s_nativeFilter;
bool s_inApplicationMode = true;

constexpr int kModifierMask = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

// Xlib's ShiftMask, ControlMask, Mod1Mask and Mod4Mask.
quint32 toNativeModifiers(Qt::KeyboardModifiers mods)
{
    // Ctrl+Alt gives 4 | 8 = 12, the same bits CNativeEventFilter keeps from a key press.
    quint32 native = 0;
    if (mods & Qt::ShiftModifier) native |= 1;
    if (mods & Qt::ControlModifier) native |= 4;
    if (mods & Qt::AltModifier) native |= 8;
    if (mods & Qt::MetaModifier) native |= 64;
    return native;
}

quint32 toNativeKey(int key)
{
    if (s_inApplicationMode) return static_cast<quint32>(key);
    return PN::Shortcuts::X11::nativeKeycode(key);
}

bool grabKey(quint32 nativeKey, quint32 nativeMods)
{
    if (s_inApplicationMode) return true;
    return PN::Shortcuts::X11::grabKeyWithLockMasks(nativeKey, nativeMods);
}

bool ungrabKey(quint32 nativeKey, quint32 nativeMods)
{
    if (s_inApplicationMode) return true;
    return PN::Shortcuts::X11::ungrabKeyWithLockMasks(nativeKey, nativeMods);
}

QString portableText(int key, Qt::KeyboardModifiers mods)
{
    return QKeySequence(key | int(mods)).toString(QKeySequence::PortableText);
}

} // namespace

bool QxtGlobalShortcut::isInApplicationMode()
{
    return s_inApplicationMode;
}

void QxtGlobalShortcut::setInApplicationMode(bool on)
{
    s_inApplicationMode = on;
}

QxtGlobalShortcutPrivate::QxtGlobalShortcutPrivate()
{
    // The first living object installs the shared filter and the last one removes it. This needs
    // an event dispatcher, so the first shortcut has to be created after the application object.
    if (s_livingPrivates++ == 0) {
        if (auto* dispatcher = QAbstractEventDispatcher::instance())
            dispatcher->installNativeEventFilter(&s_nativeFilter);
    }
}

QxtGlobalShortcutPrivate::~QxtGlobalShortcutPrivate()
{
    if (--s_livingPrivates == 0) {
        if (auto* dispatcher = QAbstractEventDispatcher::instance())
            dispatcher->removeNativeEventFilter(&s_nativeFilter);
    }
}

bool QxtGlobalShortcutPrivate::registerGlobalShortcut(const QKeySequence& sequence)
{
    // Only the first chord of a sequence counts. Ctrl+Alt+A (0x0C000041) splits into key 0x41 and
    // modifiers 0x0C000000.
    const int combination = sequence.isEmpty() ? 0 : sequence[0].toCombined();
    key = combination & ~kModifierMask;
    mods = Qt::KeyboardModifiers(combination & kModifierMask);
    const quint32 nativeKey = toNativeKey(key);
    const quint32 nativeMods = toNativeModifiers(mods);

    // An empty sequence binds nothing. Grabbing it would grab key code 0, which X
    // reads as any key, and its registry entry would outlive the shortcut.
    if (key == 0 && mods == Qt::NoModifier) return true;
    if (grabKey(nativeKey, nativeMods)) {
        // Replaces an entry that another shortcut made for the same pair, so the latest
        // registration receives the native presses.
        s_registry.insert(qMakePair(nativeKey, nativeMods), &owner());
        return true;
    }
    qWarning() << "QxtGlobalShortcut failed to register:" << portableText(key, mods);
    return false;
}

bool QxtGlobalShortcutPrivate::unregisterGlobalShortcut()
{
    const quint32 nativeKey = toNativeKey(key);
    const quint32 nativeMods = toNativeModifiers(mods);
    const NativePair pair = qMakePair(nativeKey, nativeMods);

    bool released = false;
    // The entry may by now belong to a shortcut that registered the same pair later; its entry and
    // grab are then left alone.
    if (s_registry.value(pair) == &owner() && ungrabKey(nativeKey, nativeMods)) {
        s_registry.remove(pair);
        released = true;
    } else {
        qWarning() << "QxtGlobalShortcut failed to unregister:" << portableText(key, mods);
    }
    // Cleared whether or not the release worked: key 0 tells QxtGlobalShortcut that there is
    // nothing left to release.
    key = 0;
    mods = Qt::NoModifier;
    return released;
}

void QxtGlobalShortcutPrivate::activateRegisteredShortcut(quint32 nativeKey, quint32 nativeMods)
{
    QxtGlobalShortcut* shortcut = s_registry.value(qMakePair(nativeKey, nativeMods));
    if (shortcut && shortcut->isEnabled())
        emit shortcut->activated();
}

#pragma once
// The data of one QxtGlobalShortcut and the process-wide registry that maps a
// native (key, modifiers) pair to the shortcut registered under it.
#include "core/logging/QxtPrivate.h"

#include <Qt>
#include <QtGlobal>

class QKeySequence;
class QxtGlobalShortcut;

class QxtGlobalShortcutPrivate : public QxtPrivate<QxtGlobalShortcut>
{
public:
    QxtGlobalShortcutPrivate();
    ~QxtGlobalShortcutPrivate() override;

    bool registerGlobalShortcut(const QKeySequence& sequence);
    bool unregisterGlobalShortcut();

    // Emits activated() of the enabled shortcut registered under the pair, if any.
    static void activateRegisteredShortcut(quint32 nativeKey, quint32 nativeMods);

    bool enabled = true;
    int key = 0;
    Qt::KeyboardModifiers mods = Qt::NoModifier;
};

#pragma once
// The X11 side of the key-grabbing mode, kept apart because Xlib's macros clash
// with Qt's names.
#include <QtGlobal>

namespace PN::Shortcuts::X11 {

// Native key code of a Qt key on the application's X display; 0 without one.
quint32 nativeKeycode(int qtKey);
// Grabs (releases) the key with every combination of the NumLock and CapsLock
// masks on the root window; false when the display refused any of them.
bool grabKeyWithLockMasks(quint32 nativeKey, quint32 nativeMods);
bool ungrabKeyWithLockMasks(quint32 nativeKey, quint32 nativeMods);

} // namespace PN::Shortcuts::X11

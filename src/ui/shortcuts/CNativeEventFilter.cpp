/*
 * Reduces an xcb key press to its key code and four modifier bits and looks that pair up in the
 * registry of QxtGlobalShortcutPrivate.
 */
#include "ui/shortcuts/CNativeEventFilter.h"

#include "ui/shortcuts/QxtGlobalShortcutPrivate.h"

#include <QByteArray>
#include <xcb/xcb.h>

bool CNativeEventFilter::nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result)
{
    Q_UNUSED(result);
    if (eventType != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7F) != XCB_KEY_PRESS) return false;

    const auto* keyPress = static_cast<const xcb_key_press_event_t*>(message);
    // NumLock and CapsLock bits are dropped, since registered pairs never contain them.
    constexpr quint32 relevantState = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;
    QxtGlobalShortcutPrivate::activateRegisteredShortcut(keyPress->detail, keyPress->state & relevantState);
    return false;
}

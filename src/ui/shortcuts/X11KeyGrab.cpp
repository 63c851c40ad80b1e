#include "ui/shortcuts/X11KeyGrab.h"

#include <QGuiApplication>
#include <QKeySequence>

// After Qt: Xlib defines macros (KeyPress, Bool, None, ...) that Qt's headers use as names.
#include <X11/Xlib.h>

namespace PN::Shortcuts::X11 {

namespace {

// No lock, NumLock (Mod2Mask), CapsLock (LockMask), both.
const unsigned int s_lockMasks[] = {0, Mod2Mask, LockMask, Mod2Mask | LockMask};

bool s_xError = false;

constexpr unsigned char kGrabKeyRequest = 33;
constexpr unsigned char kUngrabKeyRequest = 34;

int onXError(Display*, XErrorEvent* event)
{
    const bool grabRequest = event->request_code == kGrabKeyRequest || event->request_code == kUngrabKeyRequest;
    const bool grabError = event->error_code == BadValue || event->error_code == BadWindow
        || event->error_code == BadAccess;
    if (grabRequest && grabError) s_xError = true;
    return 0;
}

Display* applicationDisplay()
{
    if (!qGuiApp) return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->display() : nullptr;
}

} // namespace

quint32 nativeKeycode(int qtKey)
{
    Display* display = applicationDisplay();
    if (!display) return 0;
    const QByteArray name = QKeySequence(qtKey).toString(QKeySequence::PortableText).toLatin1();
    KeySym keysym = XStringToKeysym(name.constData());
    if (keysym == NoSymbol) keysym = static_cast<quint16>(qtKey);
    return XKeysymToKeycode(display, keysym);
}

bool grabKeyWithLockMasks(quint32 nativeKey, quint32 nativeMods)
{
    Display* display = applicationDisplay();
    // Key code 0 is X's "any key": a key without a code on this keyboard must not
    // grab the whole keyboard.
    if (!display || nativeKey == 0) return false;
    const Window root = DefaultRootWindow(display);

    s_xError = false;
    XErrorHandler previous = XSetErrorHandler(onXError);
    for (unsigned int mask : s_lockMasks) {
        if (s_xError) break;
        XGrabKey(display, int(nativeKey), nativeMods | mask, root, True, GrabModeAsync, GrabModeAsync);
        // Errors arrive asynchronously; wait for the answer before the next grab.
        XSync(display, False);
    }
    const bool failed = s_xError;
    if (failed) {
        for (unsigned int mask : s_lockMasks)
            XUngrabKey(display, int(nativeKey), nativeMods | mask, root);
        XSync(display, False);
    }
    XSetErrorHandler(previous);
    return !failed;
}

bool ungrabKeyWithLockMasks(quint32 nativeKey, quint32 nativeMods)
{
    Display* display = applicationDisplay();
    if (!display) return false;
    const Window root = DefaultRootWindow(display);

    s_xError = false;
    XErrorHandler previous = XSetErrorHandler(onXError);
    for (unsigned int mask : s_lockMasks)
        XUngrabKey(display, int(nativeKey), nativeMods | mask, root);
    XSync(display, False);
    XSetErrorHandler(previous);
    return !s_xError;
}

} // namespace PN::Shortcuts::X11

/*
 * Holds passive key grabs on the root window through its own Xlib connection. Grab errors come
 * back asynchronously, so grab() swaps in a process-wide handler that sets a shared flag. Callers
 * check isOpen() first, since the other methods use the display unchecked.
 */
#include "XGrabClient.h"

#include <X11/Xlib.h>

namespace {

bool s_failed = false;

int recordError(Display*, XErrorEvent*)
{
    s_failed = true;
    return 0;
}

} // namespace

XGrabClient::XGrabClient() : m_display(XOpenDisplay(nullptr))
{
}

XGrabClient::~XGrabClient()
{
    if (m_display) XCloseDisplay(static_cast<Display*>(m_display));
}

quint32 XGrabClient::keycode(const char* keysymName) const
{
    return XKeysymToKeycode(static_cast<Display*>(m_display), XStringToKeysym(keysymName));
}

bool XGrabClient::grab(quint32 keycode, quint32 modifiers)
{
    auto* display = static_cast<Display*>(m_display);
    s_failed = false;
    XErrorHandler previous = XSetErrorHandler(recordError);
    XGrabKey(display, int(keycode), modifiers, DefaultRootWindow(display), True, GrabModeAsync, GrabModeAsync);
    // XGrabKey just queues a request; this round trip brings a refusal to recordError before the
    // old handler returns.
    XSync(display, False);
    XSetErrorHandler(previous);
    return !s_failed;
}

void XGrabClient::ungrab(quint32 keycode, quint32 modifiers)
{
    auto* display = static_cast<Display*>(m_display);
    XUngrabKey(display, int(keycode), modifiers, DefaultRootWindow(display));
    XSync(display, False);
}

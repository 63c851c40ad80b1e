// GTK's headers come first: Qt's "signals" macro would break GIO's.
#include <gtk/gtk.h>

#include "ui/tray/PanelLoss.h"

#include "core/logging/Log.h"

#include <QString>

#include <array>
#include <cstring>

// After Qt: Xlib's macros (Bool, Status, None...) break Qt's headers.
#include <gdk/gdkx.h>
#include <gtk/gtkx.h>
// XESetWireToError: the per-display hook Xlib gives its extensions, which
// sees each error before the process's one error handler does. Its min and
// max macros would break the standard headers.
#include <X11/Xlibint.h>
#undef min
#undef max

namespace {

// X errors on GTK's display. That display is served on the main thread only,
// so the state below is the main thread's.
namespace XErrors {

using WireToError = Bool (*)(Display*, XErrorEvent*, xError*);

struct SKind
{
    int errorCode = 0;
    int requestCode = 0;
    int minorCode = 0;
    bool logged = false;
};

// Kinds (error code and request code) beyond this are not logged one by one.
constexpr int kMaxKinds = 32;
// Errors seen since the last check; more in one turn of the loop are not
// looked at one by one.
constexpr int kMaxPending = 64;

GdkDisplay* s_gdkDisplay = nullptr;
Display* s_display = nullptr;
std::array<WireToError, 256> s_previousHooks{};
std::array<SKind, kMaxKinds> s_kinds{};
int s_kindCount = 0;
bool s_kindsOverflowed = false;
bool s_overflowLogged = false;
std::array<SKind, kMaxPending> s_pending{};
int s_pendingCount = 0;
bool s_checkScheduled = false;

void logNewKinds()
{
    for (int i = 0; i < s_kindCount; ++i) {
        SKind& kind = s_kinds[i];
        if (kind.logged)
            continue;
        kind.logged = true;
        std::array<char, 128> text{};
        XGetErrorText(s_display, kind.errorCode, text.data(), int(text.size()) - 1);
        logWarning(QStringLiteral("X error on the tray icon's display: %1 (error %2, request %3.%4). Such errors come "
                                  "from windows that went away, as when a tray panel ends; the program goes on, and "
                                  "this kind of error is not logged again.")
                       .arg(QString::fromLocal8Bit(text.data()))
                       .arg(kind.errorCode)
                       .arg(kind.requestCode)
                       .arg(kind.minorCode));
    }
    if (s_kindsOverflowed && !s_overflowLogged) {
        s_overflowLogged = true;
        logWarning(QStringLiteral("More than %1 kinds of X error on the tray icon's display; further kinds are not "
                                  "logged, and the program goes on.")
                       .arg(kMaxKinds));
    }
}

void noteUntrapped(const SKind& error)
{
    for (int i = 0; i < s_kindCount; ++i)
        if (s_kinds[i].errorCode == error.errorCode && s_kinds[i].requestCode == error.requestCode)
            return;
    if (s_kindCount < kMaxKinds)
        s_kinds[s_kindCount++] = error;
    else
        s_kindsOverflowed = true;
}

// Runs from the main loop, where no trap of GTK's is open: the error hook runs
// inside Xlib with the display locked, where no Xlib call on it belongs.
// The program's own trap tells which errors no trap of GTK's took: it holds
// the code of the last one it got. So a check finding no code drops every
// error seen, and one finding a code notes the errors seen with that code;
// the others, as like to be GTK's, are noted when they come again alone.
gboolean checkErrors(gpointer)
{
    const int untrapped = gdk_x11_display_error_trap_pop(s_gdkDisplay);
    gdk_x11_display_error_trap_push(s_gdkDisplay);
    // After the pop: its sync may have brought more errors.
    s_checkScheduled = false;
    for (int i = 0; i < s_pendingCount; ++i)
        if (untrapped != Success && s_pending[i].errorCode == untrapped)
            noteUntrapped(s_pending[i]);
    s_pendingCount = 0;
    logNewKinds();
    return G_SOURCE_REMOVE;
}

Bool onWireError(Display* display, XErrorEvent* error, xError* wire)
{
    const WireToError previous = s_previousHooks[error->error_code];
    // An extension's own hook may take the error; then it is no error here.
    if (previous && !previous(display, error, wire))
        return 0;
    if (s_pendingCount < kMaxPending)
        s_pending[s_pendingCount++] = {error->error_code, error->request_code, error->minor_code, false};
    if (!s_checkScheduled) {
        s_checkScheduled = true;
        g_idle_add(checkErrors, nullptr);
    }
    return 1;
}

// GDK ends the process on an error that no trap of its own covers. A trap of
// GDK's that is never popped covers every later request: GDK keeps its traps
// innermost first, gives an error to the innermost trap that covers it and
// pops the innermost open one, so GTK's own traps, opened and closed inside
// this one, still get their errors, and the rest lands here. (A process-wide
// Xlib error handler would not stay: GDK puts its own back at each trap.)
// Each check closes this trap and opens the next at once.
void absorbUntrapped(GdkDisplay* display)
{
    s_gdkDisplay = display;
    s_display = GDK_DISPLAY_XDISPLAY(display);
    gdk_x11_display_error_trap_push(display);
    // Error code 0 is no error; Xlib keeps no hook for it.
    for (int code = 1; code < int(s_previousHooks.size()); ++code)
        s_previousHooks[code] = XESetWireToError(s_display, code, onWireError);
}

} // namespace XErrors

// The status icon's window: GTK's own class for it, a plug embedded in the panel.
constexpr char kTrayIconClass[] = "GtkTrayIcon";
constexpr char kWatchedKey[] = "pn-panel-loss-watched";

// A panel that ends in order hands the icon's window back to the root window,
// and the icon rebuilds it on its "delete-event" and docks in the next panel.
// A panel that is killed takes the window along: GTK would then destroy the
// widget, which the status icon keeps using. It is rebuilt as on a hand-back.
gboolean onTrayIconWindowDestroyed(GtkWidget* trayIcon, GdkEvent* event, gpointer)
{
    gboolean rebuilt = FALSE;
    g_signal_emit_by_name(trayIcon, "delete-event", event, &rebuilt);
    if (rebuilt)
        logInfo("The tray panel ended with the tray icon in it; the icon docks again in the next panel");
    else
        logWarning("The tray panel ended with the tray icon in it, and the icon could not be rebuilt");
    return rebuilt;
}

// The indicator creates its status icon when it falls back to one, possibly
// again later: each one's window is watched as it is realized.
gboolean onWidgetRealized(GSignalInvocationHint*, guint count, const GValue* values, gpointer)
{
    GObject* const widget = count > 0 ? G_OBJECT(g_value_get_object(&values[0])) : nullptr;
    if (widget && GTK_IS_PLUG(widget) && std::strcmp(G_OBJECT_TYPE_NAME(widget), kTrayIconClass) == 0
        && !g_object_get_data(widget, kWatchedKey)) {
        g_object_set_data(widget, kWatchedKey, GINT_TO_POINTER(1));
        g_signal_connect_data(widget, "destroy-event", G_CALLBACK(onTrayIconWindowDestroyed), nullptr, nullptr,
                              GConnectFlags(0));
    }
    return TRUE;
}

} // namespace

namespace PN::Tray {

void outlivePanelLoss()
{
    static bool done = false;
    GdkDisplay* const display = gdk_display_get_default();
    if (done || !display || !GDK_IS_X11_DISPLAY(display))
        return;
    done = true;
    XErrors::absorbUntrapped(display);
    g_signal_add_emission_hook(g_signal_lookup("realize", GTK_TYPE_WIDGET), 0, onWidgetRealized, nullptr, nullptr);
}

} // namespace PN::Tray

/* Linked into the lost watcher request test, and exported, or preloaded into
 * the program, so that the indicator library's calls land here before GIO:
 * drops the process's first request for a proxy of the status notifier watcher, with no answer, as GLib
 * drops one made on a bus connection that is not ready yet. Every other
 * request goes through. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <gio/gio.h>
#include <string.h>

static int s_dropped;

/* For the test: how many requests were dropped. */
int pn_dropped_watcher_requests(void)
{
    return s_dropped;
}

void g_dbus_proxy_new(GDBusConnection* connection, GDBusProxyFlags flags, GDBusInterfaceInfo* info, const gchar* name,
                      const gchar* objectPath, const gchar* interfaceName, GCancellable* cancellable,
                      GAsyncReadyCallback callback, gpointer userData)
{
    typedef void (*ProxyNew)(GDBusConnection*, GDBusProxyFlags, GDBusInterfaceInfo*, const gchar*, const gchar*,
                             const gchar*, GCancellable*, GAsyncReadyCallback, gpointer);
    static ProxyNew real;
    if (s_dropped == 0 && name && strcmp(name, "org.kde.StatusNotifierWatcher") == 0) {
        ++s_dropped;
        return;
    }
    if (!real)
        real = (ProxyNew)dlsym(RTLD_NEXT, "g_dbus_proxy_new");
    real(connection, flags, info, name, objectPath, interfaceName, cancellable, callback, userData);
}

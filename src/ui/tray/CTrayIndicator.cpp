// GTK's headers come first: Qt's "signals" macro would break GIO's.
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator-enum-types.h>
#include <libayatana-appindicator/app-indicator.h>
#include <libdbusmenu-glib/server.h>

#include "ui/tray/CTrayIndicator.h"

#include "core/logging/Log.h"

#include <optional>

namespace {

// Given to the indicator as its id, and expected back when the item on the bus is asked for its Id
// property.
const char* const kIndicatorId = "pendulo-app-indicator";
const char* const kWatcherName = "org.kde.StatusNotifierWatcher";
const char* const kWatcherPath = "/StatusNotifierWatcher";
const char* const kItemInterface = "org.kde.StatusNotifierItem";
const char* const kMenuSuffix = "/Menu";
// Applies to each call on its own; one attempt makes up to two, first to the item and then to the
// watcher.
constexpr int kCallTimeoutMs = 10000;

// The library's indicator, but for its XEmbed fallback while registered.
struct PnTrayIndicator
{
    // Must stay the first member: GObject treats a pointer to this structure as a pointer to its
    // parent.
    AppIndicator parent;
    // With the watcher now on the bus, by the library or by CTrayIndicator.
    gboolean registered;
};

struct PnTrayIndicatorClass
{
    // First for the same reason as in the instance structure.
    AppIndicatorClass parentClass;
};

// Defines pn_tray_indicator_get_type() and the parent class pointer through which the overriding
// fallback reaches the library's own.
G_DEFINE_TYPE(PnTrayIndicator, pn_tray_indicator, APP_INDICATOR_TYPE)

void pn_tray_indicator_init(PnTrayIndicator* self)
{
    self->registered = FALSE;
}

// The class handler of "connection-changed": TRUE once the library's
// registration was answered, FALSE when the watcher went away.
void noteConnection(AppIndicator* indicator, gboolean connected, gpointer)
{
    reinterpret_cast<PnTrayIndicator*>(indicator)->registered = connected;
}

GtkStatusIcon* fallBackUnlessRegistered(AppIndicator* indicator)
{
    // The flag also covers a registration made by CTrayIndicator. Returning null leaves the
    // indicator without a status icon; otherwise the program would show two icons.
    if (reinterpret_cast<PnTrayIndicator*>(indicator)->registered) {
        logInfo("The tray icon is registered with the status notifier watcher that took over; no XEmbed icon is "
                "added beside it");
        return nullptr;
    }
    logInfo("No status notifier watcher has the tray icon; it is shown as an XEmbed icon");
    return APP_INDICATOR_CLASS(pn_tray_indicator_parent_class)->fallback(indicator);
}

void pn_tray_indicator_class_init(PnTrayIndicatorClass* klass)
{
    // The functions are replaced in the subclass only; the library's class keeps its own fallback,
    // which is called when no registration stands.
    AppIndicatorClass* const indicatorClass = APP_INDICATOR_CLASS(klass);
    indicatorClass->connection_changed = noteConnection;
    indicatorClass->fallback = fallBackUnlessRegistered;
}

// The item's object path: the library serves the menu below it.
QByteArray itemPath(AppIndicator* indicator)
{
    DbusmenuServer* server = nullptr;
    // g_object_get hands out a new reference to the server and, below, a copy of the path, so both
    // are released here.
    g_object_get(indicator, "dbus-menu-server", &server, nullptr);
    if (!server)
        return {};
    gchar* menuPath = nullptr;
    g_object_get(server, DBUSMENU_SERVER_PROP_DBUS_OBJECT, &menuPath, nullptr);
    g_object_unref(server);
    QByteArray path(menuPath);
    g_free(menuPath);
    // A path such as /a/b/Menu gives /a/b. A null path or one without the suffix gives an empty
    // result, which checkRegistration() counts as a failed attempt.
    return path.endsWith(kMenuSuffix) ? path.chopped(int(qstrlen(kMenuSuffix))) : QByteArray();
}

// The failure of a finished call, empty when it succeeded; nullopt when the
// call was cancelled (its caller may be gone).
std::optional<QString> callFailure(GObject* bus, GAsyncResult* result, GVariant** reply)
{
    GError* error = nullptr;
    *reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
    if (!error)
        return QString();
    // Read before the error is freed, as is the message.
    const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    const QString failure = QString::fromUtf8(error->message);
    g_error_free(error);
    if (cancelled)
        return std::nullopt;
    return failure;
}

} // namespace

// GLib's callbacks, with GLib's own types, which the header leaves out.
struct CTrayIndicator::Callbacks
{
    // The user data of each callback is the CTrayIndicator itself. Nested in the class, these
    // functions may use its private members.
    static void watcherAppeared(GDBusConnection* bus, const gchar*, const gchar* owner, gpointer self)
    {
        static_cast<CTrayIndicator*>(self)->onWatcherAppeared(bus, QString::fromUtf8(owner));
    }

    static void watcherVanished(GDBusConnection*, const gchar*, gpointer self)
    {
        static_cast<CTrayIndicator*>(self)->onWatcherVanished();
    }

    static void connectionChanged(AppIndicator*, gboolean connected, gpointer self)
    {
        static_cast<CTrayIndicator*>(self)->onConnectionChanged(connected);
    }

    static gboolean deadline(gpointer self)
    {
        auto* const indicator = static_cast<CTrayIndicator*>(self);
        // Cleared first, because checkRegistration() may arm the next deadline. With the old id
        // still set, that would try to remove the source now running, and clearing afterwards
        // would lose the new id.
        indicator->m_deadline = 0;
        indicator->checkRegistration();
        return G_SOURCE_REMOVE;
    }

    static void itemAnswered(GObject* bus, GAsyncResult* result, gpointer self)
    {
        GVariant* reply = nullptr;
        std::optional<QString> failure = callFailure(bus, result, &reply);
        if (reply) {
            GVariant* value = nullptr;
            g_variant_get(reply, "(v)", &value);
            // The type is tested before the string is read, since g_variant_get_string accepts
            // string values only. A successful reply with any other id is turned into a failure,
            // so a foreign object is never registered.
            const bool ours = value && g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)
                              && qstrcmp(g_variant_get_string(value, nullptr), kIndicatorId) == 0;
            if (!ours)
                failure = QStringLiteral("the object found there is not the tray icon");
            if (value)
                g_variant_unref(value);
            g_variant_unref(reply);
        }
        // No value means the call was cancelled: self may already be destroyed and must not be
        // touched. An empty string means success.
        if (failure)
            static_cast<CTrayIndicator*>(self)->onItemAnswered(*failure);
    }

    static void registrationAnswered(GObject* bus, GAsyncResult* result, gpointer self)
    {
        GVariant* reply = nullptr;
        const std::optional<QString> failure = callFailure(bus, result, &reply);
        // The content of the reply is not needed; only whether the call failed counts.
        if (reply)
            g_variant_unref(reply);
        if (failure)
            static_cast<CTrayIndicator*>(self)->onRegistrationAnswered(*failure);
    }
};

CTrayIndicator::CTrayIndicator(const QByteArray& iconPath, const QByteArray& iconDirectory, GtkMenu* menu)
{
    // The property takes the category as text, so its short name is looked up in the enum class,
    // which is held until the object has been created.
    auto* const categories = static_cast<GEnumClass*>(g_type_class_ref(APP_INDICATOR_TYPE_INDICATOR_CATEGORY));
    const GEnumValue* const category = g_enum_get_value(categories, APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
    m_indicator = APP_INDICATOR(g_object_new(pn_tray_indicator_get_type(), "id", kIndicatorId, "category",
                                             category ? category->value_nick : nullptr, "icon-name",
                                             iconPath.constData(), "icon-theme-path", iconDirectory.constData(),
                                             nullptr));
    g_type_class_unref(categories);
    // Connected before the status and the menu are set, so that no report those calls lead to is
    // missed.
    g_signal_connect_data(m_indicator, "connection-changed", G_CALLBACK(&Callbacks::connectionChanged), this, nullptr,
                          GConnectFlags(0));
    app_indicator_set_status(m_indicator, APP_INDICATOR_STATUS_ACTIVE);
    app_indicator_set_menu(m_indicator, menu);
    // The watch also reports a watcher that is already running, so it does not matter which of the
    // two started first.
    m_watchId = g_bus_watch_name(G_BUS_TYPE_SESSION, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                 &Callbacks::watcherAppeared, &Callbacks::watcherVanished, this, nullptr);
}

CTrayIndicator::~CTrayIndicator()
{
    // Timer, calls and watch all carry a pointer to this object, so they are ended before anything
    // they use is released. The signal handler is disconnected explicitly, as another holder might
    // keep the indicator alive past the unref.
    disarmDeadline();
    cancelCalls();
    if (m_watchId)
        g_bus_unwatch_name(m_watchId);
    if (m_bus)
        g_object_unref(m_bus);
    g_signal_handlers_disconnect_by_data(m_indicator, this);
    g_object_unref(m_indicator);
}

void CTrayIndicator::setIcon(const QByteArray& path, const QByteArray& description)
{
    // The icon is named by its full path; the description is the text for accessibility.
    app_indicator_set_icon_full(m_indicator, path.constData(), description.constData());
}

void CTrayIndicator::onWatcherAppeared(GDBusConnection* bus, const QString& owner)
{
    if (bus != m_bus) {
        if (m_bus)
            g_object_unref(m_bus);
        // Takes a reference of its own, because the later calls go out on this connection long
        // after the callback has returned.
        m_bus = G_DBUS_CONNECTION(g_object_ref(bus));
    }
    // A new owner is a new watcher process and gets the full number of attempts, even if the
    // program had given up on the one before. Since a vanished watcher clears the owner, one that
    // comes back counts as new too.
    if (owner != m_watcherOwner) {
        m_watcherOwner = owner;
        m_attempts = 0;
        m_gaveUp = false;
    }
    // The library registers by itself as a rule; the program steps in only when the wait ends
    // without that.
    armDeadline();
}

void CTrayIndicator::onWatcherVanished()
{
    // Without a watcher the library falls back to an XEmbed icon itself, and
    // registers again with the next watcher; its "connection-changed" notes
    // that the item is no longer registered.
    m_watcherOwner.clear();
    disarmDeadline();
    cancelCalls();
}

void CTrayIndicator::onConnectionChanged(bool connected)
{
    // The indicator's class handler notes the state after this handler.
    if (connected) {
        // The library has registered the item itself, so the program's own attempt is dropped,
        // even halfway through.
        disarmDeadline();
        cancelCalls();
    }
}

void CTrayIndicator::armDeadline()
{
    // At most one deadline runs at a time, and none is started for an item already registered.
    disarmDeadline();
    if (!isRegistered())
        m_deadline = g_timeout_add(kRegistrationWaitMs, &Callbacks::deadline, this);
}

void CTrayIndicator::disarmDeadline()
{
    // Zero means no timer is running; GLib complains when asked to remove a source it does not
    // know.
    if (m_deadline)
        g_source_remove(m_deadline);
    m_deadline = 0;
}

void CTrayIndicator::cancelCalls()
{
    if (!m_calls)
        return;
    // The callbacks of cancelled calls still arrive, but with the cancelled error, which
    // callFailure() turns into no value. The pending calls hold their own reference to the
    // cancellable. It is replaced rather than reused, since a cancelled one would fail each new
    // call at once.
    g_cancellable_cancel(m_calls);
    g_object_unref(m_calls);
    m_calls = nullptr;
}

// First asks the item on the bus, through the bus, for its id: so only an item
// that is there and answers is handed to the watcher.
void CTrayIndicator::checkRegistration()
{
    // Things may have changed since the deadline was armed: the item may be registered or the
    // watcher gone.
    if (isRegistered() || m_watcherOwner.isEmpty() || !m_bus || m_gaveUp)
        return;
    // Logged at the first attempt for each watcher only, not at the repeats.
    if (m_attempts == 0)
        logWarning(QStringLiteral("The tray icon did not register with the status notifier watcher (%1) within %2 s; "
                                  "the program registers it itself")
                       .arg(m_watcherOwner)
                       .arg(kRegistrationWaitMs / 1000.0));
    // Counted before anything can fail, so that attemptFailed() compares a number that includes
    // this attempt.
    ++m_attempts;
    m_itemPath = itemPath(m_indicator);
    // The program's own address on the bus; null if the connection has none.
    const char* const self = g_dbus_connection_get_unique_name(m_bus);
    if (m_itemPath.isEmpty() || !self) {
        attemptFailed(QStringLiteral("the tray icon is not on the bus"));
        return;
    }
    // Ends what is left of an earlier attempt, so that its late answer cannot be taken for this
    // one's.
    cancelCalls();
    m_calls = g_cancellable_new();
    // The item is served by this same process, so the call must not wait: blocking here would hold
    // up the loop that has to answer it. A reply of another type than (v) arrives as an error.
    g_dbus_connection_call(m_bus, self, m_itemPath.constData(), "org.freedesktop.DBus.Properties", "Get",
                           g_variant_new("(ss)", kItemInterface, "Id"), G_VARIANT_TYPE("(v)"),
                           G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, m_calls, &Callbacks::itemAnswered, this);
}

void CTrayIndicator::onItemAnswered(const QString& failure)
{
    if (!failure.isEmpty()) {
        attemptFailed(failure);
        return;
    }
    // The watcher takes the sender as the item's bus name: this call goes out
    // on the bus the library exported the item on.
    g_dbus_connection_call(m_bus, kWatcherName, kWatcherPath, kWatcherName, "RegisterStatusNotifierItem",
                           g_variant_new("(s)", m_itemPath.constData()), nullptr, G_DBUS_CALL_FLAGS_NONE,
                           kCallTimeoutMs, m_calls, &Callbacks::registrationAnswered, this);
}

void CTrayIndicator::onRegistrationAnswered(const QString& failure)
{
    if (!failure.isEmpty()) {
        attemptFailed(failure);
        return;
    }
    // As the library's own registration would note it.
    reinterpret_cast<PnTrayIndicator*>(m_indicator)->registered = TRUE;
    // From here on armDeadline() starts no timer, and the fallback adds no second icon, until the
    // connection is reported lost.
    disarmDeadline();
    logInfo(QStringLiteral("The tray icon is registered with the status notifier watcher (%1) by the program (attempt "
                           "%2)")
                .arg(m_watcherOwner)
                .arg(m_attempts));
}

void CTrayIndicator::attemptFailed(const QString& failure)
{
    // With a limit of 3, failures 1 and 2 each start another wait and the third gives up. If the
    // library has registered the item meanwhile, armDeadline() starts nothing.
    if (m_attempts < kMaxAttempts) {
        armDeadline();
        return;
    }
    // Holds until a watcher with another owner appears; checkRegistration() does nothing until
    // then.
    m_gaveUp = true;
    logWarning(QStringLiteral("The tray icon could not be registered with the status notifier watcher (%1) after %2 "
                              "attempts: %3")
                   .arg(m_watcherOwner)
                   .arg(kMaxAttempts)
                   .arg(failure));
}

bool CTrayIndicator::isRegistered() const
{
    // The flag lives in the GObject, not in this class, so that the library's fallback function
    // can read it as well.
    return reinterpret_cast<const PnTrayIndicator*>(m_indicator)->registered;
}

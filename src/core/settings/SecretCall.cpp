// libsecret first, and named here so that the build leaves out the precompiled Qt headers.
#include <libsecret/secret.h>

#include "core/settings/SecretCall.h"

#include "core/logging/Log.h"

namespace PN::Settings {

namespace {

// After a cancellation the call still reports back; this is its grace.
constexpr unsigned kGraceMs = 1000;

struct SPromptAwareService
{
    SecretService parent;
    SSecretCall* call;
};

struct SPromptAwareServiceClass
{
    SecretServiceClass parent;
};

gpointer parentClass = nullptr;

gboolean onTimeout(gpointer data)
{
    auto* call = static_cast<SSecretCall*>(data);
    g_source_unref(call->timer);
    call->timer = nullptr;
    if (!call->timedOut) {
        call->timedOut = true;
        g_cancellable_cancel(call->cancellable);
        // Rearmed as the grace for the cancelled call to report back.
        call->timer = g_timeout_source_new(kGraceMs);
        g_source_set_callback(call->timer, onTimeout, call, nullptr);
        g_source_attach(call->timer, call->context);
    } else {
        call->givenUp = true;
    }
    return G_SOURCE_REMOVE;
}

void stopTimer(SSecretCall& call)
{
    if (!call.timer)
        return;
    g_source_destroy(call.timer);
    g_source_unref(call.timer);
    call.timer = nullptr;
}

void startTimer(SSecretCall& call)
{
    stopTimer(call);
    call.timer = g_timeout_source_new(call.timeoutMs);
    g_source_set_callback(call.timer, onTimeout, &call, nullptr);
    g_source_attach(call.timer, call.context);
}

void onCallReady(GObject*, GAsyncResult* result, gpointer data)
{
    static_cast<SSecretCall*>(data)->result = G_ASYNC_RESULT(g_object_ref(result));
}

// The prompt's own answer: libsecret does not say whether the user dismissed it.
void onPromptCompleted(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                       GVariant* parameters, gpointer data)
{
    gboolean dismissed = FALSE;
    if (g_variant_is_of_type(parameters, G_VARIANT_TYPE("(bv)")))
        g_variant_get(parameters, "(bv)", &dismissed, nullptr);
    auto* call = static_cast<SSecretCall*>(data);
    if (!call) {
        logWarning(QStringLiteral("The keyring's prompt was %1 while no secret store call ran; nobody is told")
                       .arg(dismissed ? QStringLiteral("dismissed") : QStringLiteral("answered")));
        return;
    }
    if (dismissed) {
        call->dismissed = true;
        if (call->creating)
            call->dismissedCreate = true;
    }
}

struct SPromptForward
{
    GAsyncReadyCallback callback;
    gpointer data;
    SSecretCall* call;
    GDBusConnection* connection;
    guint subscription;
};

void onPromptDone(GObject* source, GAsyncResult* result, gpointer data)
{
    auto* forward = static_cast<SPromptForward*>(data);
    g_dbus_connection_signal_unsubscribe(forward->connection, forward->subscription);
    g_object_unref(forward->connection);
    if (SSecretCall* call = forward->call) {
        // The service is asked again after the prompt: its wait starts afresh.
        if (--call->promptsOpen == 0 && !call->timedOut)
            startTimer(*call);
    }
    forward->callback(source, result, forward->data);
    delete forward;
}

void promptAsync(SecretService* self, SecretPrompt* prompt, const GVariantType* returnType,
                 GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data)
{
    SSecretCall* call = reinterpret_cast<SPromptAwareService*>(self)->call;
    auto* forward = new SPromptForward{callback, data, call, nullptr, 0};
    GDBusProxy* proxy = G_DBUS_PROXY(prompt);
    forward->connection = G_DBUS_CONNECTION(g_object_ref(g_dbus_proxy_get_connection(proxy)));
    // Subscribed before the prompt is performed, so its answer is seen here
    // first. By the owner's unique name, as libsecret does: GDBus drops a
    // signal whose well-known sender it has not resolved yet.
    gchar* owner = g_dbus_proxy_get_name_owner(proxy);
    forward->subscription = g_dbus_connection_signal_subscribe(
        forward->connection, owner, "org.freedesktop.Secret.Prompt", "Completed", g_dbus_proxy_get_object_path(proxy),
        nullptr, G_DBUS_SIGNAL_FLAGS_NONE, onPromptCompleted, call, nullptr);
    g_free(owner);
    if (call) {
        ++call->prompts;
        // Unlocking answers with the paths unlocked ("ao"); creating a
        // keyring (or an item) with the path created ("o").
        call->creating = returnType && g_variant_type_equal(returnType, G_VARIANT_TYPE_OBJECT_PATH);
        if (call->promptsOpen++ == 0 && !call->timedOut)
            stopTimer(*call);
    }
    auto* base = static_cast<SecretServiceClass*>(parentClass);
    base->prompt_async(self, prompt, returnType, cancellable, onPromptDone, forward);
}

void classInit(gpointer klass, gpointer)
{
    parentClass = g_type_class_peek_parent(klass);
    static_cast<SecretServiceClass*>(klass)->prompt_async = promptAsync;
}

void instanceInit(GTypeInstance* instance, gpointer)
{
    reinterpret_cast<SPromptAwareService*>(instance)->call = nullptr;
}

} // namespace

GType promptAwareServiceType()
{
    static const GType type = g_type_register_static_simple(
        SECRET_TYPE_SERVICE, "PnPromptAwareSecretService", sizeof(SPromptAwareServiceClass), classInit,
        sizeof(SPromptAwareService), instanceInit, GTypeFlags(0));
    return type;
}

SSecretCall* runSecretCall(GMainContext* context, SecretService* service, unsigned timeoutMs,
                           const BeginCall& begin)
{
    auto* call = new SSecretCall;
    call->context = context;
    call->cancellable = g_cancellable_new();
    call->timeoutMs = timeoutMs;
    g_main_context_push_thread_default(context);
    auto* aware = service && G_TYPE_CHECK_INSTANCE_TYPE(service, promptAwareServiceType())
        ? reinterpret_cast<SPromptAwareService*>(service)
        : nullptr;
    if (aware)
        aware->call = call;

    startTimer(*call);
    begin(call->cancellable, onCallReady, call);
    while (!call->result && !call->givenUp)
        g_main_context_iteration(context, TRUE);
    stopTimer(*call);

    if (aware)
        aware->call = nullptr;
    g_main_context_pop_thread_default(context);
    return call;
}

void freeSecretCall(SSecretCall* call)
{
    // A call that never reported back may still refer to it.
    if (!call || !call->result)
        return;
    g_object_unref(call->result);
    g_object_unref(call->cancellable);
    delete call;
}

} // namespace PN::Settings

#pragma once
// One asynchronous Secret Service call run to its end on a private GLib main
// context, for the synchronous secret store. The wait for the service is
// bounded; the wait for the user is not: while the keyring shows a prompt the
// time-out is off, and it starts afresh once the prompt has closed. A call is
// never cancelled under a prompt: that dismisses the prompt from the client's
// side, which makes gnome-keyring abort.
//
// GLib and libsecret only (no Qt): include before any Qt header.
#include <libsecret/secret.h>

#include <functional>

namespace PN::Settings {

struct SSecretCall
{
    GMainContext* context = nullptr;
    GCancellable* cancellable = nullptr;
    GSource* timer = nullptr;
    unsigned timeoutMs = 0;
    GAsyncResult* result = nullptr;
    // Prompts shown during the call, those still open, and whether the user
    // dismissed one. The prompt shown last asked to create something (a new
    // keyring for the first secret), not to unlock; whether the user
    // dismissed such a prompt.
    int prompts = 0;
    int promptsOpen = 0;
    bool creating = false;
    bool dismissed = false;
    bool dismissedCreate = false;
    // The time-out struck (the call was cancelled while no prompt was open).
    bool timedOut = false;
    bool givenUp = false;
};

using BeginCall = std::function<void(GCancellable*, GAsyncReadyCallback, gpointer)>;

// Runs begin on context (pushed as the thread's default meanwhile) and waits for
// its result. service, when given, reports its prompts to the call. Returns the
// call (result owned by the caller, null when the call did not end even a while
// after its cancellation; the call is then left to libsecret and never freed).
SSecretCall* runSecretCall(GMainContext* context, SecretService* service, unsigned timeoutMs,
                           const BeginCall& begin);
// Frees a call that ended.
void freeSecretCall(SSecretCall* call);

// A SecretService whose prompts are reported to the call that runs (see above).
GType promptAwareServiceType();

} // namespace PN::Settings

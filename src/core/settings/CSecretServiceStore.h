#pragma once
// The desktop session's freedesktop Secret Service (libsecret), on the session bus.
//
// Items use the schema "org.pendulo.Pendulo.Setting" with the attributes
// "application" = "pendulo" and "setting" = the setting's file key, in the
// default collection; labels read "Pendulo: <what>".
//
// Before the first call the store makes sure that org.freedesktop.secrets has an
// owner or can be activated, with a short time-out. Each call gets a bounded
// wait for the service's answers, but none while the keyring shows a prompt:
// then the user is being asked, and a call cancelled under a prompt dismisses
// it (and makes gnome-keyring abort). When no service answers, one warning is
// logged and every later call fails at once: secrets are then not remembered
// across runs. A service that went away (a keyring daemon restarted under the
// program) is no such case: a call that finds its peer gone opens the service
// now on the bus and is asked there once more.
#include "core/settings/CAbstractSecretStore.h"

struct _GError;
struct _GMainContext;
struct _SecretService;

namespace PN::Settings {
struct SSecretCall;
}

class CSecretServiceStore : public CAbstractSecretStore
{
public:
    // Time-outs in milliseconds: the bus check, and each Secret Service call
    // while it waits for the service (not for the user).
    explicit CSecretServiceStore(int busCheckTimeoutMs = 1000, int callTimeoutMs = 10000);
    ~CSecretServiceStore() override;

    SLookup lookup(const QString& name) override;
    Outcome store(const QString& name, const QString& label, const QString& value) override;
    Outcome remove(const QString& name) override;

    bool isAvailable();

private:
    enum class Failure { Unavailable, Failed, Refused, CreateRefused };

    static Outcome outcomeOf(Failure failure);
    bool openService();
    // Runs call; when it found the service's peer gone, opens the service now
    // on the bus and runs it there once more.
    template <typename Call>
    auto onLiveService(Call call) -> decltype(call());
    SLookup lookupOnce(const QString& name);
    Outcome storeOnce(const QString& name, const QString& label, const QString& value);
    Outcome removeOnce(const QString& name);
    void markUnavailable(const QString& reason);
    // Logs and frees error; what the failure means for this call and the next.
    Failure reportFailure(_GError* error, const PN::Settings::SSecretCall& call, const QString& what);

    enum class Availability { Unknown, Available, Unavailable };
    Availability m_availability = Availability::Unknown;
    int m_busCheckTimeoutMs;
    int m_callTimeoutMs;
    // Created on the Secret Service thread by the first call; every call runs
    // its GIO work there, so the service's signal subscriptions stay valid.
    _GMainContext* m_context = nullptr;
    _SecretService* m_service = nullptr;
    // The unique bus name that owned the service when it was opened.
    QString m_serviceOwner;
    // Set by a call that failed because the service it was sent to is gone;
    // a call asked again after a reopening never sets it.
    bool m_peerGone = false;
    bool m_askedAgain = false;
};

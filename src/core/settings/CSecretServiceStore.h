#pragma once
// The desktop session's freedesktop Secret Service (libsecret), on the session bus.
//
// Items use the schema "org.pendulo.Pendulo.Setting" with the attributes
// "application" = "pendulo" and "setting" = the setting's file key, in the
// default collection; labels read "Pendulo: <what>".
//
// Before the first call the store makes sure that org.freedesktop.secrets has an
// owner or can be activated, with a short time-out; every call is cancelled
// after a bounded wait. When no service answers, one warning is logged and
// every later call fails at once: secrets are then not remembered across runs.
#include "core/settings/CAbstractSecretStore.h"

class CSecretServiceStore : public CAbstractSecretStore
{
public:
    // Time-outs in milliseconds: the bus check, and each Secret Service call
    // (a call may wait for the user to unlock the keyring).
    explicit CSecretServiceStore(int busCheckTimeoutMs = 1000, int callTimeoutMs = 10000);
    ~CSecretServiceStore() override;

    SLookup lookup(const QString& name) override;
    bool store(const QString& name, const QString& label, const QString& value) override;
    bool remove(const QString& name) override;

    bool isAvailable();

private:
    void markUnavailable(const QString& reason);
    // Logs and frees error; true when the store counts as unavailable from now on.
    bool reportFailure(struct _GError* error, bool timedOut, const QString& what);

    enum class Availability { Unknown, Available, Unavailable };
    Availability m_availability = Availability::Unknown;
    int m_busCheckTimeoutMs;
    int m_callTimeoutMs;
};

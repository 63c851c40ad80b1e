#pragma once
// A setting kept in the desktop secret store instead of the settings file (the
// remembered access token, the proxy password). A value that an older settings
// file still holds under the setting's key (plain, or scrambled for the proxy
// password) is picked up by read; it leaves the file only once the secret store
// has confirmed that it holds the value. The store answers later (on the
// Secret Service thread): nothing here waits for it.
#include "core/settings/CAbstractSecretStore.h"
#include "core/settings/CSetting.h"

#include <functional>
#include <memory>
#include <optional>

class CSecretStoreThread;

class CSecretSetting : public CSetting
{
    Q_OBJECT

public:
    CSecretSetting(const CSettingCore& core, std::shared_ptr<CSecretStoreThread> store, const QString& label);

    // Takes a value that the file still holds (legacy); the stored secret is read by loadSecret.
    void read(const QSettings& settings) override;
    // Asks the secret store to hold the value (an empty value deletes the entry)
    // and removes a legacy key from the file once the store has confirmed.
    void save(QSettings& settings) override;

    // Reads the value from the secret store, or, when the file held a value,
    // moves that value into the store; loaded runs once the store answered. A
    // value changed meanwhile is kept. Does not emit changed.
    void loadSecret(std::function<void()> loaded);
    // The file's key may be removed: the store holds what it held.
    bool legacyValueMoved() const { return m_legacyMoved; }
    bool hadLegacyValue() const { return m_hadLegacyValue; }
    // What the store said when it was read (Unavailable until it answered).
    CAbstractSecretStore::Status readStatus() const { return m_readStatus; }
    // Whether the store may hold a value that this setting no longer holds:
    // what it holds is unknown, or a value that a write did not replace.
    bool mayHoldOtherValue() const { return !m_storeKnown || !m_storeValue.isEmpty(); }

signals:
    // A value was not taken by the store.
    void notStored(CAbstractSecretStore::Outcome outcome);
    // The store was asked to remove the entry (an empty value) and did not.
    void notRemoved(CAbstractSecretStore::Outcome outcome);

private:
    // done(Done) once the store holds the current value.
    void writeToStore(std::function<void(CAbstractSecretStore::Outcome)> done);

    std::shared_ptr<CSecretStoreThread> m_store;
    QString m_label;
    bool m_hadLegacyValue = false;
    bool m_legacyMoved = false;
    // What the store is known to hold; unknown until read or written, and an
    // unknown store is never written unless the value was changed.
    bool m_storeKnown = false;
    QString m_storeValue;
    bool m_changed = false;
    CAbstractSecretStore::Status m_readStatus = CAbstractSecretStore::Status::Unavailable;
    // The value the store last did not take, and why: not asked again (a
    // keyring the user refused to unlock would prompt at every save).
    std::optional<QString> m_notTakenValue;
    CAbstractSecretStore::Outcome m_notTakenOutcome = CAbstractSecretStore::Outcome::Done;
    // Writes asked and not answered: what the store holds is then in flux.
    int m_writesInFlight = 0;
};

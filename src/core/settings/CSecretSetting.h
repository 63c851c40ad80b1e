#pragma once
// A setting kept in the desktop secret store instead of the settings file (the
// remembered access token, the proxy password). A value that an older settings
// file still holds under the setting's key (plain, or scrambled for the proxy
// password) is picked up by read; it leaves the file only once the secret store
// has confirmed that it holds the value.
#include "core/settings/CSetting.h"

#include <memory>

class CAbstractSecretStore;

class CSecretSetting : public CSetting
{
    Q_OBJECT

public:
    CSecretSetting(const CSettingCore& core, std::shared_ptr<CAbstractSecretStore> store, const QString& label);

    // Takes a value that the file still holds (legacy); the stored secret is read by loadSecret.
    void read(const QSettings& settings) override;
    // Writes the value to the secret store (an empty value deletes the entry) and
    // removes a legacy key from the file once the store has confirmed.
    void save(QSettings& settings) override;

    // Reads the value from the secret store, or, when the file held a value,
    // moves that value into the store. Does not emit changed.
    void loadSecret();
    // The file's key may be removed: the store holds what it held.
    bool legacyValueMoved() const { return m_legacyMoved; }
    bool hadLegacyValue() const { return m_hadLegacyValue; }

private:
    bool writeToStore();

    std::shared_ptr<CAbstractSecretStore> m_store;
    QString m_label;
    bool m_hadLegacyValue = false;
    bool m_legacyMoved = false;
    // What the store is known to hold; unknown until read or written, and an
    // unknown store is never written unless the value was changed.
    bool m_storeKnown = false;
    QString m_storeValue;
    bool m_changed = false;
};

#include "core/settings/CSecretSetting.h"

#include "core/settings/CAbstractSecretStore.h"

#include <QSettings>

CSecretSetting::CSecretSetting(const CSettingCore& core, std::shared_ptr<CAbstractSecretStore> store,
                               const QString& label)
    : CSetting(core), m_store(std::move(store)), m_label(label)
{
    // Connected before anyone else, so the flag is set before the value is saved.
    connect(this, &CSetting::changed, this, [this] { m_changed = true; });
}

void CSecretSetting::read(const QSettings& settings)
{
    m_hadLegacyValue = settings.contains(m_key);
    if (m_hadLegacyValue) {
        CSetting::read(settings);
        if (!m_value.isValid() || m_value.toString().isEmpty()) m_value = m_defaultValue;
        else m_value = m_value.toString();
    } else if (!m_value.isValid()) {
        m_value = m_defaultValue;
    }
}

void CSecretSetting::loadSecret()
{
    const QString legacy = m_hadLegacyValue ? m_value.toString() : QString();
    if (!legacy.isEmpty()) {
        m_legacyMoved = writeToStore();
        return;
    }
    const CAbstractSecretStore::SLookup found = m_store ? m_store->lookup(m_key) : CAbstractSecretStore::SLookup{};
    switch (found.status) {
    case CAbstractSecretStore::Status::Found:
        m_value = found.value;
        m_storeKnown = true;
        m_storeValue = found.value;
        break;
    case CAbstractSecretStore::Status::NotFound:
        m_storeKnown = true;
        m_storeValue.clear();
        break;
    case CAbstractSecretStore::Status::Unavailable:
    case CAbstractSecretStore::Status::Failed:
        break;
    }
    // An empty legacy value has nothing to move.
    m_legacyMoved = m_hadLegacyValue;
}

bool CSecretSetting::writeToStore()
{
    if (!m_store) return false;
    const QString value = m_value.toString();
    if (m_storeKnown && m_storeValue == value) return true;
    const bool done = value.isEmpty() ? m_store->remove(m_key) : m_store->store(m_key, m_label, value);
    if (done) {
        m_storeKnown = true;
        m_storeValue = value;
    }
    return done;
}

void CSecretSetting::save(QSettings& settings)
{
    if (!m_storeKnown && !m_changed) return;   // never wipe an entry that was not read
    const bool confirmed = writeToStore();
    if (confirmed && settings.contains(m_key)) {
        settings.remove(m_key);
        m_legacyMoved = true;
    }
}

/*
 * Keeps one setting's value in the secret store and treats the settings file only as the source of
 * an older value. read must run before loadSecret, which uses what read found to choose between
 * moving the file's value and looking up the stored one. That move and save share writeToStore,
 * which skips needless calls by tracking what the store is known to hold. Callbacks may run at
 * once or after the store answers.
 */
#include "core/settings/CSecretSetting.h"

#include "core/settings/CSecretStoreThread.h"

#include <QSettings>

namespace {
// A value moved in from the file counts as read when the store took it.
CAbstractSecretStore::Status statusOfMove(CAbstractSecretStore::Outcome outcome)
{
    using Outcome = CAbstractSecretStore::Outcome;
    using Status = CAbstractSecretStore::Status;
    switch (outcome) {
    case Outcome::Done: return Status::Found;
    case Outcome::Refused:
    case Outcome::CreateRefused: return Status::Refused;
    case Outcome::Unavailable: return Status::Unavailable;
    case Outcome::Failed: break;
    }
    return Status::Failed;
}
} // namespace

// m_changed is never reset: after the first change, a lookup answer no longer replaces the value,
// and save may write even though the store was not read.
CSecretSetting::CSecretSetting(const CSettingCore& core, std::shared_ptr<CSecretStoreThread> store,
                               const QString& label)
    : CSetting(core), m_store(std::move(store)), m_label(label)
{
    // Connected before anyone else, so the flag is set before the value is saved.
    connect(this, &CSetting::changed, this, [this] { m_changed = true; });
}

void CSecretSetting::read(const QSettings& settings)
{
    // A file value that is missing its content falls back to the default, and other values become
    // strings, the form the store takes. Without the key, a valid current value is left alone.
    m_hadLegacyValue = settings.contains(m_key);
    if (m_hadLegacyValue) {
        CSetting::read(settings);
        if (!m_value.isValid() || m_value.toString().isEmpty()) m_value = m_defaultValue;
        else m_value = m_value.toString();
    } else if (!m_value.isValid()) {
        m_value = m_defaultValue;
    }
}

void CSecretSetting::loadSecret(std::function<void()> loaded)
{
    const QString legacy = m_hadLegacyValue ? m_value.toString() : QString();
    // The file's value wins: it is written without a lookup, so whatever the store held under this
    // key is replaced.
    if (!legacy.isEmpty()) {
        writeToStore([this, loaded](CAbstractSecretStore::Outcome outcome) {
            m_legacyMoved = outcome == CAbstractSecretStore::Outcome::Done;
            m_readStatus = statusOfMove(outcome);
            loaded();
        });
        return;
    }
    // Here loaded runs before loadSecret returns, and the read status stays Unavailable.
    if (!m_store) {
        loaded();
        return;
    }
    m_store->lookup(m_key, this, [this, loaded](const CAbstractSecretStore::SLookup& found) {
        // A value set while the store was asked is newer; its write follows this answer.
        const bool current = !m_changed && m_writesInFlight == 0;
        m_readStatus = found.status;
        switch (found.status) {
        case CAbstractSecretStore::Status::Found:
            if (current) {
                m_value = found.value;
                m_storeKnown = true;
                m_storeValue = found.value;
            }
            break;
        // A missing entry is recorded as known to be empty, which allows later saves; the setting
        // keeps its current value.
        case CAbstractSecretStore::Status::NotFound:
            if (current) {
                m_storeKnown = true;
                m_storeValue.clear();
            }
            break;
        // What the store holds stays unknown, so save leaves the entry alone until the value is
        // changed.
        case CAbstractSecretStore::Status::Unavailable:
        case CAbstractSecretStore::Status::Failed:
        case CAbstractSecretStore::Status::Refused:
            break;
        }
        // An empty legacy value has nothing to move.
        m_legacyMoved = m_hadLegacyValue;
        loaded();
    });
}

void CSecretSetting::writeToStore(std::function<void(CAbstractSecretStore::Outcome)> done)
{
    using Outcome = CAbstractSecretStore::Outcome;
    if (!m_store) {
        done(Outcome::Unavailable);
        return;
    }
    const QString value = m_value.toString();
    // Both shortcuts need zero writes in flight. If the store holds A, a write of B is under way
    // and the value returns to A, skipping the write would leave B in the store.
    if (m_writesInFlight == 0 && m_storeKnown && m_storeValue == value) {
        done(Outcome::Done);
        return;
    }
    // Repeats the last outcome without a signal; a different value is asked again. An unset
    // optional differs even from an empty string.
    if (m_writesInFlight == 0 && m_notTakenValue == value) {
        done(m_notTakenOutcome);
        return;
    }
    ++m_writesInFlight;
    // The value is captured by copy because m_value may change before the answer arrives.
    auto answered = [this, value, done](Outcome outcome) {
        --m_writesInFlight;
        if (outcome == Outcome::Done) {
            m_storeKnown = true;
            m_storeValue = value;
            m_notTakenValue.reset();
        } else {
            // m_storeKnown and m_storeValue stay as they were, so mayHoldOtherValue still reflects
            // the entry that was not replaced.
            m_notTakenValue = value;
            m_notTakenOutcome = outcome;
            if (value.isEmpty())
                emit notRemoved(outcome);
            else
                emit notStored(outcome);
        }
        done(outcome);
    };
    if (value.isEmpty())
        m_store->remove(m_key, this, answered);
    else
        m_store->store(m_key, m_label, value, this, answered);
}

void CSecretSetting::save(QSettings& settings)
{
    if (!m_storeKnown && !m_changed) return;   // never wipe an entry that was not read
    // The path is copied because the caller's QSettings may be gone when the answer comes; the
    // callback opens the file again itself.
    const QString filePath = settings.fileName();
    const bool legacyInFile = settings.contains(m_key);
    writeToStore([this, filePath, legacyInFile](CAbstractSecretStore::Outcome outcome) {
        if (outcome != CAbstractSecretStore::Outcome::Done || !legacyInFile || filePath.isEmpty())
            return;
        QSettings file(filePath, QSettings::IniFormat);
        file.remove(m_key);
        file.sync();
        m_legacyMoved = true;
    });
}

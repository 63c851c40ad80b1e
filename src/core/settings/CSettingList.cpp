#include "core/settings/CSettingList.h"

#include "core/logging/Log.h"
#include "core/settings/CSecretServiceStore.h"
#include "core/settings/CSecretSetting.h"
#include "core/settings/CSecretStoreThread.h"
#include "core/settings/SecretOutcomeText.h"
#include "core/settings/SettingBounds.h"
#include "core/settings/SettingCores.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

using namespace PN::Core::Settings;

namespace {

QString secretLabel(Id id)
{
    return id == RememberedAccessToken ? QStringLiteral("Pendulo: remembered access token")
                                       : QStringLiteral("Pendulo: proxy password");
}

bool isSecret(Id id)
{
    return id == RememberedAccessToken || id == ProxyPassword;
}

} // namespace

CSettingList::CSettingList(const QString& filePath, std::shared_ptr<CAbstractSecretStore> secretStore)
    : m_filePath(filePath)
    , m_secretStore(std::make_shared<CSecretStoreThread>(
          secretStore ? std::move(secretStore) : std::make_shared<CSecretServiceStore>()))
{
    createSettings();
    load();
}

CSettingList::~CSettingList()
{
    m_releasing = true;
    if (m_saveOnRelease)
        save();
    // The writes just asked (and any still queued) get a bounded time; their
    // answers still reach the settings, which remove what the store now holds
    // from the file.
    m_secretStore->finish();
    delete m_nullSetting;
    qDeleteAll(m_settings);
}

void CSettingList::createSettings()
{
    for (const CSettingCore& core : settingCores) {
        const CSetting probe(core);
        const Id id = probe.id();
        if (id == NullSetting) {
            m_nullSetting = new CSetting(core);
            continue;
        }
        CSetting* setting = nullptr;
        if (isSecret(id)) {
            auto* secret = new CSecretSetting(core, m_secretStore, secretLabel(id));
            connect(secret, &CSecretSetting::notStored, this,
                    [this, id, secret](CAbstractSecretStore::Outcome outcome) {
                        emit secretNotStored(id, outcome);
                        if (id == RememberedAccessToken && secret->mayHoldOtherValue())
                            keepRememberedTokenUnused(outcome);
                    });
            if (id == RememberedAccessToken) {
                connect(secret, &CSecretSetting::notRemoved, this,
                        [this, secret](CAbstractSecretStore::Outcome outcome) {
                            if (secret->mayHoldOtherValue() && keepRememberedTokenUnused(outcome))
                                emit rememberedSignInNotForgotten(outcome);
                        });
            }
            setting = secret;
        } else {
            setting = new CSetting(core);
        }
        m_settings.insert(id, setting);
        connect(setting, &CSetting::changed, this,
                [this, setting](const QVariant& value) { onSettingChanged(setting, value); });
    }
}

bool CSettingList::keepRememberedTokenUnused(CAbstractSecretStore::Outcome outcome)
{
    // The store may still hold the token of a session that was signed out or
    // replaced: a start signs in with a remembered token only under Remember
    // Me, so that no later start signs that session in by itself. With no
    // service answering there is no store to speak of, only a sign-in that
    // cannot be remembered.
    CSetting* rememberMe = setting(RememberMe);
    if (!rememberMe->value().toBool())
        return false;
    if (outcome == CAbstractSecretStore::Outcome::Unavailable)
        logWarning(QStringLiteral("No secret service answers on this desktop, so no sign-in can be remembered: "
                                  "Remember Me is turned off"));
    else
        logWarning(QStringLiteral("The secret store may still hold an earlier remembered access token (%1): "
                                  "Remember Me is turned off, so that no later start uses it")
                       .arg(secretOutcomeText(outcome)));
    rememberMe->setValue(false);
    return true;
}

CSetting* CSettingList::setting(Id id) const
{
    return m_settings.value(id, m_nullSetting);
}

void CSettingList::load()
{
    if (!m_filePath.isEmpty() && QFileInfo::exists(m_filePath))
        logInfo(QStringLiteral("Loading settings from file: %1").arg(m_filePath));
    else
        logInfo(QStringLiteral("Settings file '%1' does not exist. Loading default settings.").arg(m_filePath));

    QSettings* settings = new QSettings(m_filePath, QSettings::IniFormat, this);
    settings->setFallbacksEnabled(false);
    // A malformed file loses every key after the bad line, and the defaults
    // that loading writes would replace the user's file: keep it first.
    (void)settings->allKeys();
    if (settings->status() == QSettings::FormatError)
        keepDamagedFile();

    QVariantList parts{QStringLiteral("Settings:")};
    for (CSetting* setting : std::as_const(m_settings)) {
        setting->read(*settings);
        if (setting->value().isValid() && !isAllowedValue(setting->id(), setting->value())) {
            warnAtLoad(QStringLiteral("The settings file holds '%1' for '%2', which must be %3: the default %4 is used")
                           .arg(setting->valueToString(), setting->key(), allowedValuesText(setting->id()),
                                setting->defaultValue().toString()));
            setting->setValue(setting->defaultValue(), false);
        }
        if (!setting->value().isValid() && setting->defaultValue().isValid())
            setting->setValue(setting->defaultValue(), false);
        parts << QStringLiteral("%1: %2").arg(setting->key(), setting->valueForLog());
    }
    logMessage(LogLevel::Info, parts);

    reportSettingsStatus(*settings, Access::Reading);
    delete settings;
}

void CSettingList::keepDamagedFile()
{
    QFile source(m_filePath);
    if (!source.open(QIODevice::ReadOnly)) {
        warnAtLoad(QStringLiteral("Cannot keep a copy of the malformed settings file '%1': %2")
                       .arg(m_filePath, source.errorString()));
        return;
    }
    const QByteArray content = source.readAll();
    const QString base = QStringLiteral("%1.damaged-%2")
                             .arg(m_filePath, QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    // Private from the first byte; never over an earlier copy.
    QString copyPath = base;
    QFile copy(copyPath);
    for (int n = 1; !copy.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner); ++n) {
        if (n > 99 || !QFileInfo::exists(copyPath)) {
            warnAtLoad(QStringLiteral("Cannot keep a copy of the malformed settings file '%1': %2")
                           .arg(m_filePath, copy.errorString()));
            return;
        }
        copyPath = QStringLiteral("%1-%2").arg(base).arg(n);
        copy.setFileName(copyPath);
    }
    if (copy.write(content) != content.size() || !copy.flush()) {
        warnAtLoad(QStringLiteral("Cannot keep a copy of the malformed settings file '%1': %2")
                       .arg(m_filePath, copy.errorString()));
        return;
    }
    warnAtLoad(QStringLiteral("The settings file '%1' is malformed: settings after the damaged line are reset. "
                              "The file as it was is kept in '%2'")
                   .arg(m_filePath, copyPath));
}

void CSettingList::warnAtLoad(const QString& text)
{
    logWarning(text);
    m_loadWarnings.append(text);
}

CAbstractSecretStore::Status CSettingList::secretReadStatus(Id id) const
{
    const auto* secret = isSecret(id) ? static_cast<const CSecretSetting*>(m_settings.value(id)) : nullptr;
    return secret ? secret->readStatus() : CAbstractSecretStore::Status::Unavailable;
}

void CSettingList::loadSecrets()
{
    if (m_secretsAwaited >= 0) return;
    const QList<Id> ids{RememberedAccessToken, ProxyPassword};
    m_secretsAwaited = int(ids.size());
    for (Id id : ids)
        static_cast<CSecretSetting*>(m_settings.value(id))->loadSecret([this] { onSecretsAnswered(); });
}

void CSettingList::onSecretsAnswered()
{
    if (--m_secretsAwaited > 0) return;
    m_secretsLoaded = true;
    QStringList moved;
    for (Id id : {RememberedAccessToken, ProxyPassword}) {
        const auto* secret = static_cast<const CSecretSetting*>(m_settings.value(id));
        if (secret->hadLegacyValue() && secret->legacyValueMoved()) moved << secret->key();
    }
    if (!moved.isEmpty() && !m_filePath.isEmpty()) {
        // The store holds these values now; only then do they leave the file.
        QSettings settings(m_filePath, QSettings::IniFormat);
        for (const QString& key : std::as_const(moved))
            settings.remove(key);
        settings.sync();
        // Logged once the file no longer holds them.
        for (const QString& key : std::as_const(moved))
            logInfo(QStringLiteral("Moved '%1' from the settings file to the secret store").arg(key));
        reportSettingsStatus(settings, Access::Writing);
    }
    if (!m_releasing)
        emit secretsLoaded();
}

void CSettingList::save()
{
    logInfo(QStringLiteral("Saving settings to file: %1").arg(m_filePath));
    if (m_filePath.isEmpty()) return;
    QSettings* settings = new QSettings(m_filePath, QSettings::IniFormat, this);
    // A value imposed by tracking requirements is not the user's: the file
    // keeps the user's own (a reset writes every default).
    for (CSetting* setting : std::as_const(m_settings)) {
        if (m_resetting || isSaveAllowed(setting->id()))
            setting->save(*settings);
    }
    // Flushed first, so that a file that cannot be written is reported.
    settings->sync();
    reportSettingsStatus(*settings, Access::Writing);
    delete settings;
}

void CSettingList::reportSettingsStatus(const QSettings& settings, Access access)
{
    switch (settings.status()) {
    case QSettings::NoError:
        break;
    case QSettings::AccessError:
        logWarning((access == Access::Reading
                        ? QStringLiteral("Failed to read settings from file '%1' due to an access error")
                        : QStringLiteral("Failed to write settings to file '%1' due to an access error"))
                       .arg(settings.fileName()));
        break;
    case QSettings::FormatError: {
        const QString text = QStringLiteral("Failed to parse settings from file '%1' due to a malformed INI file")
                                 .arg(settings.fileName());
        logWarning(text);
        if (access == Access::Reading)
            m_loadWarnings.append(text);
        break;
    }
    }
}

void CSettingList::onSettingChanged(CSetting* setting, const QVariant& value)
{

    logInfo(QStringLiteral("Setting option '%1' to '%2'").arg(setting->key(), setting->valueForLog()));
    emit settingChanged(setting->id(), value);

    if (m_resetting || !isSaveAllowed(setting->id()) || m_filePath.isEmpty()) return;
    QSettings settings(m_filePath, QSettings::IniFormat);
    setting->save(settings);
}

bool CSettingList::isSaveAllowed(Id id) const
{
    const PN::Api::STrackingRequirements& req = m_trackingRequirements;
    if (!req.enforced) return true;
    switch (id) {
    case TakeScreenshots:
        return !req.screenshots;
    case TrackingInterval:
        return !(req.screenshots && req.screenshotsInterval > 0);
    case TrackKeyboardHits:
        return !req.keyboard;
    case TrackMouseClicks:
        return !req.mouse;
    default:
        return true;
    }
}

void CSettingList::onAboutToApplyTrackingRequirements(const PN::Api::STrackingRequirements& req)
{
    m_trackingRequirements = req;
}

void CSettingList::reset()
{
    m_resetting = true;
    logInfo(QStringLiteral("Resetting settings to default"));
    for (CSetting* setting : std::as_const(m_settings)) setting->reset();
    save();
    m_resetting = false;
}

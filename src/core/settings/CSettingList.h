#pragma once
// Owns every live setting, loads them from the INI settings file, writes a
// changed setting's key at once and announces it with settingChanged. While a
// project's tracking requirements impose a value, that value is announced but
// kept out of the file. Secret settings (the remembered access token, the proxy
// password) live in the desktop secret store; they are read by loadSecrets,
// which main calls once the application object exists, and secretsLoaded
// announces them. The secret store answers on its own thread: at release the
// list gives its writes a bounded time. A write of the remembered access token
// that the store did not take, while the store may still hold another token,
// turns Remember Me off: a start uses a remembered token only under it.
#include "core/settings/CAbstractSettingList.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <memory>

class CAbstractSecretStore;
class CSecretSetting;
class CSecretStoreThread;
class CSetting;
class QSettings;

class CSettingList : public CAbstractSettingList
{
    Q_OBJECT

public:
    // secretStore null: the desktop's Secret Service. It is called on the Secret
    // Service thread only.
    explicit CSettingList(const QString& filePath, std::shared_ptr<CAbstractSecretStore> secretStore = nullptr);
    ~CSettingList() override;

    CSetting* setting(PN::Core::Settings::Id id) const override;
    void reset() override;

    // Asks the secret store for the secret settings and moves values that an
    // older settings file holds into it (removing them from the file once the
    // store confirmed); returns at once, and secretsLoaded follows the answers.
    // Until then, the secret settings hold what the file held (or their
    // defaults), and the store is not written unless they change.
    void loadSecrets();
    bool areSecretsLoaded() const override { return m_secretsLoaded; }
    CAbstractSecretStore::Status secretReadStatus(PN::Core::Settings::Id id) const override;
    std::shared_ptr<CSecretStoreThread> secretStore() const override { return m_secretStore; }

    QString filePath() const { return m_filePath; }

    // A second instance that hands over must not write back the values it read:
    // the running instance may have changed the file meanwhile.
    void setSaveOnRelease(bool save) { m_saveOnRelease = save; }

    // Warnings of loading (a malformed file and the copy kept of it), for the
    // log file, which is not open yet when the list loads.
    QStringList loadWarnings() const { return m_loadWarnings; }

public slots:
    void onAboutToApplyTrackingRequirements(const PN::Api::STrackingRequirements& req) override;
    void onSettingChanged(CSetting* setting, const QVariant& value);

private:
    void createSettings();
    void load();
    void save();
    bool isSaveAllowed(PN::Core::Settings::Id id) const;
    enum class Access { Reading, Writing };
    void reportSettingsStatus(const QSettings& settings, Access access);
    void keepDamagedFile();
    void warnAtLoad(const QString& text);
    void onSecretsAnswered();
    // Turns Remember Me off when the secret store did not take a write of the
    // remembered access token; true when it was on.
    bool keepRememberedTokenUnused(CAbstractSecretStore::Outcome outcome);

    QString m_filePath;
    std::shared_ptr<CSecretStoreThread> m_secretStore;
    int m_secretsAwaited = -1;
    bool m_secretsLoaded = false;
    bool m_releasing = false;
    QMap<int, CSetting*> m_settings;
    CSetting* m_nullSetting = nullptr;
    bool m_resetting = false;
    bool m_saveOnRelease = true;
    QStringList m_loadWarnings;
    PN::Api::STrackingRequirements m_trackingRequirements;
};

// The steps of CApplicationManager::init that need more than creating a
// service: application information, the API endpoint, the software updater
// and the service factories.
#include "application_manager/CApplicationManager.h"

#include "application_manager/CDumbSoftwareUpdater.h"
#include "application_manager/UrlForLog.h"
#include "build_config.h"
#include "core/common/Exceptions.h"
#include "core/common/Version.h"
#include "core/database/CAbstractDatabaseManager.h"
#include "core/logging/Log.h"
#include "core/logging/crash_reporting/InstallationId.h"
#include "core/server/CApiServerCommunicator.h"
#include "core/server/CNetworkAccessManager.h"
#include "core/server/DevelopmentCertificates.h"

#include <QDateTime>
#include <QUrl>
#include <QUuid>

namespace {

const QString kTable = QStringLiteral("application_info");
const QString kIdColumn = QStringLiteral("id");
const QStringList kFields = {QStringLiteral("id"), QStringLiteral("value"), QStringLiteral("created")};
const QStringList kTypes = {QStringLiteral("TEXT"), QStringLiteral("BLOB"), QStringLiteral("INTEGER")};
const QString kInstanceIdRow = QStringLiteral("instance_id");
const QString kAppVersionRow = QStringLiteral("app_version");

} // namespace

void CApplicationManager::initApplicationInfo()
{
    if (!Util::installationId().isEmpty())
        return;
    CAbstractDatabaseManager& database = *m_databaseManager;
    database.createTable(kTable, kIdColumn, kFields, kTypes, 1);

    QVariantList values;
    database.get(kTable, kIdColumn, kInstanceIdRow, kFields, values);
    if (values.size() > 2 && values.at(1).canConvert<QString>())
        Util::setInstallationId(values.at(1).toString());
    if (Util::installationId().isEmpty()) {
        const QString id = QUuid::createUuid().toString();
        Util::setInstallationId(id);
        database.put(kTable, kFields, {kInstanceIdRow, id, QDateTime::currentMSecsSinceEpoch()});
    }

    const QString version = Util::applicationVersion();
    values.clear();
    if (database.get(kTable, kIdColumn, kAppVersionRow, kFields, values) && values.size() > 1) {
        m_previousAppVersion = values.at(1).toString();
        if (m_previousAppVersion == version)
            return;
        database.update(kTable, kIdColumn, kAppVersionRow, {QStringLiteral("value"), QStringLiteral("created")},
                        {version, QDateTime::currentMSecsSinceEpoch()}, QString());
        logInfo(QStringLiteral("Updating app_version from %1 to %2").arg(m_previousAppVersion, version));
        return;
    }
    logInfo(QStringLiteral("Adding app_version entry: %1").arg(version));
    database.put(kTable, kFields, {kAppVersionRow, version, QDateTime::currentMSecsSinceEpoch()});
    // The database worker switched a new file to auto_vacuum already and
    // logged it; the pragma only makes sure of it.
    database.runQuery(QStringLiteral("pragma auto_vacuum=1"));
}

void CApplicationManager::setUpServerCommunication(const QString& endpoint)
{
    PN::Server::trustDevelopmentCertificates();
    m_networkAccessManager =
        std::make_shared<CNetworkAccessManager>(CNetworkAccessManager::Deps(m_settingList));
    m_serverCommunicator =
        std::make_shared<CApiServerCommunicator>(CApiServerCommunicator::Deps(m_networkAccessManager));

    QString text = endpoint;
    if (text.isEmpty()) {
        text = qEnvironmentVariableIsSet("PN_API_SERVER_URL") ? QString::fromUtf8(qgetenv("PN_API_SERVER_URL"))
                                                              : QStringLiteral(PN_BUILD_API_SERVER_URL);
    }
    // Only an absolute http or https URL with a host reaches a server; the
    // refusal shows the text as given, without its credentials.
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    const bool valid = !text.isEmpty() && url.isValid() && !url.isRelative() && !url.host().isEmpty()
        && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
    if (!valid) {
        logMessage(LogLevel::Fatal, {QStringLiteral("Invalid API server URL set: %1. Aborting.").arg(Util::urlWithoutCredentials(text))});
        PN::Exceptions::exitApplication(1);
    }
    logInfo(QStringLiteral("API Server URL: %1").arg(Util::urlWithoutCredentials(text)));
    m_serverCommunicator->setBaseUrl(text);
    m_networkAccessManager->applyProxySettings();
}

void CApplicationManager::createSoftwareUpdater()
{
    // The same updater whether or not PN_DISABLE_SOFTWARE_UPDATER is set: it
    // never checks anything on this platform.
    m_softwareUpdater = std::make_shared<CDumbSoftwareUpdater>();
    const QString appcastUrl = qEnvironmentVariableIsSet("PN_SPARKLE_APPCAST_URL")
        ? QString::fromUtf8(qgetenv("PN_SPARKLE_APPCAST_URL"))
        : m_serverCommunicator->baseUrl();
    logInfo(QStringLiteral("Sparkle Appcast URL: %1").arg(Util::urlWithoutCredentials(appcastUrl)));
    m_softwareUpdater->setAppcastUrl(appcastUrl);
}

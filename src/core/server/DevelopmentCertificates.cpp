/*
 * Adds CA certificates from a PEM path given in an environment variable to Qt's process-wide
 * default TLS configuration and logs the outcome.
 */
#include "core/server/DevelopmentCertificates.h"

#include "core/logging/Log.h"

#include <QSslCertificate>
#include <QSslConfiguration>

namespace PN::Server {

void trustDevelopmentCertificates()
{
    const QString path = qEnvironmentVariable("PN_DEV_CA_CERTIFICATES");
    if (path.isEmpty())
        return;
    const QList<QSslCertificate> certificates = QSslCertificate::fromPath(path, QSsl::Pem);
    if (certificates.isEmpty()) {
        logError(QStringLiteral("PN_DEV_CA_CERTIFICATES: no certificate could be read from '%1'; it is ignored")
                     .arg(path));
        return;
    }
    // This is a copy: addCaCertificates extends its existing CA list, and only
    // setDefaultConfiguration puts the result into effect, for connections that take the default
    // afterwards.
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificates(certificates);
    QSslConfiguration::setDefaultConfiguration(configuration);
    logWarning(QStringLiteral("PN_DEV_CA_CERTIFICATES (a development setting): trusting %1 CA certificate(s) from '%2'")
                   .arg(certificates.size())
                   .arg(path));
}

} // namespace PN::Server

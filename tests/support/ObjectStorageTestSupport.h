#pragma once
// What the tests that reach a FakeObjectStorage share: the test CA trusted by
// the process (as a deployed CA would be), the fake started with the test
// buckets and key pair, and settings that point the client at that fake.
// Header only: its users link pn_storage, pn_common and pn_build_config.
#include "build_config.h"
#include "core/common/Helpers.h"
#include "core/server/storage/SAmazonS3StorageSettings.h"
#include "support/FakeObjectStorage.h"

#include <QFile>
#include <QSslConfiguration>
#include <QTest>

namespace PN::Test {

inline const QString kImageBucket = QStringLiteral("pendulo-images");
inline const QString kLogBucket = QStringLiteral("pendulo-logs");
inline const QString kAccessKeyId = QStringLiteral("AKIAIOSFODNN7EXAMPLE");
inline const QString kSecretAccessKey = QStringLiteral("wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY");

// The stored form of a credential: base64 of the XOR scramble.
inline QByteArray scrambledCredential(const QString& plain)
{
    return Util::scramble(plain, QStringLiteral(PN_BUILD_STORAGE_SCRAMBLE_KEY)).toBase64();
}

inline SAmazonS3StorageSettings storageSettings(const QString& domain, const QString& accessKeyId = kAccessKeyId,
                                                const QString& secretAccessKey = kSecretAccessKey)
{
    SAmazonS3StorageSettings settings;
    settings.imageBucket = kImageBucket;
    settings.logBucket = kLogBucket;
    settings.storageDomain = domain;
    settings.accessKeyId = scrambledCredential(accessKeyId);
    settings.secretAccessKey = scrambledCredential(secretAccessKey);
    settings.scrambleKey = QStringLiteral(PN_BUILD_STORAGE_SCRAMBLE_KEY);
    return settings;
}

// Adds the CA to the process's default TLS configuration, which every new
// connection starts from.
inline void trustCa(const QSslCertificate& ca)
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificate(ca);
    QSslConfiguration::setDefaultConfiguration(configuration);
}

// The fake with the test buckets and key pair, presenting this certificate.
inline bool startFakeStorage(FakeObjectStorage& fake, const STestCertificates& certificates)
{
    fake.setBuckets({kImageBucket, kLogBucket});
    fake.setCredentials(kAccessKeyId, kSecretAccessKey);
    return fake.start(certificates.server, certificates.serverKey);
}

// The variables the program reads its storage settings from, pointed at a
// fake with the test buckets and key pair; clearStorageEnvironment undoes it.
inline void setStorageEnvironment(const QString& domain)
{
    qputenv("PN_S3_DOMAIN", domain.toLatin1());
    qputenv("PN_S3_SNAPSHOT_BUCKET", kImageBucket.toLatin1());
    qputenv("PN_S3_LOG_BUCKET", kLogBucket.toLatin1());
    qputenv("PN_S3_ACCESS_KEY", scrambledCredential(kAccessKeyId));
    qputenv("PN_S3_SECRET_KEY", scrambledCredential(kSecretAccessKey));
}

inline void clearStorageEnvironment()
{
    for (const char* name : {"PN_S3_DOMAIN", "PN_S3_SNAPSHOT_BUCKET", "PN_S3_LOG_BUCKET", "PN_S3_ACCESS_KEY",
                             "PN_S3_SECRET_KEY"})
        qunsetenv(name);
}

inline QByteArray readWholeFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace PN::Test

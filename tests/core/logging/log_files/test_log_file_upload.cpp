// Archives and the e-mail list travel through the real object-storage client
// and network stack to a fake storage on 127.0.0.1 that checks every signature.
#include "support/CTestAvailabilityChecker.h"
#include "LogFilesTestHelpers.h"
#include "support/CTestUserSession.h"
#include "support/ObjectStorageTestSupport.h"

#include "core/logging/Log.h"
#include "core/logging/log_files/CFileCompressor.h"
#include "core/logging/log_files/CLogFileManager.h"
#include "core/logging/log_files/LogFiles.h"
#include "core/server/CNetworkAccessManager.h"
#include "core/server/storage/CAmazonS3FileStorage.h"
#include "core/settings/CSettingList.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace PN::Test;

class TestLogFileUpload : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_certificateDir.isValid());
        QString error;
        QVERIFY2(STestCertificates::create(m_certificateDir.path(), {}, &m_certificates, &error), qPrintable(error));
        trustCa(m_certificates.ca);
    }

    void init()
    {
        m_fake = std::make_unique<FakeObjectStorage>();
        QVERIFY(startFakeStorage(*m_fake, m_certificates));

        m_logPath = m_logDir.filePath(QStringLiteral("application.log"));
        setLogFile(m_logPath);
        m_settings = std::make_shared<CSettingList>(m_settingsDir.filePath(QStringLiteral("settings.ini")));
        m_nam = std::make_shared<CNetworkAccessManager>(CNetworkAccessManager::Deps(m_settings));
        m_nam->applyProxySettings();
        m_availability = std::make_shared<CTestAvailabilityChecker>();
        m_availability->setAvailable(true);
        m_user = std::make_shared<CTestUserSession>();
        m_user->setRememberedEmails({QStringLiteral("recent@example.com"), QStringLiteral("ann/older@example.com")});
    }

    void cleanup()
    {
        m_storage.reset();
        m_nam.reset();
        m_settings.reset();
        m_fake.reset();
        for (const QString& name : QDir(m_logDir.path()).entryList(QDir::Files | QDir::System))
            QFile::remove(m_logDir.filePath(name));
    }

    void archivesAndEmailListReachTheLogBucket()
    {
        makeStorage(kSecretAccessKey);
        const QString earlier = m_logDir.filePath(QStringLiteral("2020-02-02_10-00-00.log.gz"));
        const QByteArray earlierBytes = CFileCompressor::gzipMember("earlier run\n");
        QVERIFY(writeFile(earlier, earlierBytes));
        const QString foreign = m_logDir.filePath(QStringLiteral("syslog.2.log.gz"));
        QVERIFY(writeFile(foreign, "foreign"));
        QVERIFY(writeFile(previousLogFilePath(m_logPath), "previous run\n"));

        CLogFileManager manager(deps());

        const QString olderFolder = QStringLiteral("%1/desktop/logs/ann_older%40example.com/").arg(kLogBucket);
        const QString recentFolder = QStringLiteral("%1/desktop/logs/recent%40example.com/").arg(kLogBucket);
        QTRY_COMPARE_WITH_TIMEOUT(m_fake->objects().size(), 4, 15000);
        const QMap<QString, QByteArray> objects = m_fake->objects();
        const QByteArray list = "recent@example.com\nann/older@example.com\n";
        QCOMPARE(objects.value(recentFolder + QStringLiteral("emails.txt")), list);
        QCOMPARE(objects.value(olderFolder + QStringLiteral("emails.txt")), list);
        QCOMPARE(objects.value(olderFolder + QStringLiteral("2020-02-02_10-00-00.log.gz")), earlierBytes);

        QString newKey;
        for (auto it = objects.cbegin(); it != objects.cend(); ++it) {
            if (it.key().startsWith(olderFolder) && it.key() != olderFolder + QStringLiteral("2020-02-02_10-00-00.log.gz")
                && it.key().endsWith(QStringLiteral(".log.gz")))
                newKey = it.key();
        }
        QVERIFY2(isLogArchiveName(newKey.mid(olderFolder.size())), qPrintable(newKey));
        const QString copy = m_settingsDir.filePath(QStringLiteral("copy.gz"));
        QVERIFY(writeFile(copy, objects.value(newKey)));
        QCOMPARE(gunzip(copy), QByteArray("previous run\n"));

        // Every stored archive is gone from the log directory; nothing else is.
        QTRY_COMPARE_WITH_TIMEOUT(QDir(m_logDir.path()).entryList({QStringLiteral("*.log.gz")}, QDir::Files),
                                  QStringList{QStringLiteral("syslog.2.log.gz")}, 5000);
        QCOMPARE(readFile(foreign), QByteArray("foreign"));
        QVERIFY(!QFileInfo::exists(previousLogFilePath(m_logPath)));
    }

    void rejectedUploadKeepsTheArchive()
    {
        makeStorage(QStringLiteral("not-the-secret-key-of-this-storage-0000000"));
        QVERIFY(writeFile(previousLogFilePath(m_logPath), "previous run\n"));

        CLogFileManager manager(deps());

        const QString failed = QStringLiteral("[Warning] Uploading of the compressed log file from the log file manager has failed");
        QTRY_VERIFY_WITH_TIMEOUT(QString::fromUtf8(readFile(m_logPath)).contains(failed), 15000);
        QTRY_COMPARE_WITH_TIMEOUT(
            QString::fromUtf8(readFile(m_logPath))
                .count(QStringLiteral("[Warning] Uploading of the email list from the log file manager has failed")),
            2, 15000);
        QVERIFY(m_fake->objects().isEmpty());
        QCOMPARE(QDir(m_logDir.path()).entryList({QStringLiteral("*.log.gz")}, QDir::Files).size(), 1);
    }

private:
    void makeStorage(const QString& secretAccessKey)
    {
        // Retry pauses in milliseconds instead of seconds.
        m_storage = std::make_shared<CAmazonS3FileStorage>(CAmazonS3FileStorage::Deps(m_nam, m_availability),
                                                           storageSettings(m_fake->domain(), kAccessKeyId, secretAccessKey), 1);
    }

    CLogFileManager::Deps deps() const { return CLogFileManager::Deps(m_user, m_storage, m_availability); }

    QTemporaryDir m_certificateDir;
    QTemporaryDir m_logDir;
    QTemporaryDir m_settingsDir;
    STestCertificates m_certificates;
    QString m_logPath;
    std::unique_ptr<FakeObjectStorage> m_fake;
    std::shared_ptr<CSettingList> m_settings;
    std::shared_ptr<CNetworkAccessManager> m_nam;
    std::shared_ptr<CTestAvailabilityChecker> m_availability;
    std::shared_ptr<CTestUserSession> m_user;
    std::shared_ptr<CAmazonS3FileStorage> m_storage;
};

QTEST_GUILESS_MAIN(TestLogFileUpload)
#include "test_log_file_upload.moc"

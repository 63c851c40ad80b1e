// The parts of a signed PUT that the end-to-end upload tests cannot reach:
// published Signature Version 2 examples, the virtual-hosted form of the URL
// that a real storage domain gets, and the English date under another locale.
#include "core/server/storage/AmazonS3Signing.h"
#include "support/ObjectStorageTestSupport.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QTest>
#include <QTimeZone>

using namespace PN::Test;

class TestAmazonS3Signing : public QObject
{
    Q_OBJECT

private slots:
    void signatureMatchesPublishedExamples_data();
    void signatureMatchesPublishedExamples();
    void stringToSignFillsPlaceholdersOnce();
    void dateIsEnglishUtcWhateverTheLocale();
    void realDomainIsVirtualHosted();
    void addressDomainIsPathStyle_data();
    void addressDomainIsPathStyle();
};

void TestAmazonS3Signing::signatureMatchesPublishedExamples_data()
{
    QTest::addColumn<QString>("stringToSign");
    QTest::addColumn<QString>("signature");

    QTest::newRow("GET object") << QStringLiteral("GET\n\n\nTue, 27 Mar 2007 19:36:42 +0000\n/johnsmith/photos/puppy.jpg")
                                << QStringLiteral("bWq2s1WEIj+Ydj0vQ697zp+IXMU=");
    QTest::newRow("PUT object") << AmazonS3::stringToSign(QString(), QStringLiteral("jpeg"),
                                                          QStringLiteral("Tue, 27 Mar 2007 21:15:45 +0000"),
                                                          QStringLiteral("/johnsmith/photos/puppy.jpg"))
                                       .replace(QStringLiteral("file/jpeg"), QStringLiteral("image/jpeg"))
                                << QStringLiteral("MyyxeRY7whkBe+bq8fHCL/2kKUg=");
}

void TestAmazonS3Signing::signatureMatchesPublishedExamples()
{
    QFETCH(QString, stringToSign);
    QFETCH(QString, signature);
    QCOMPARE(AmazonS3::signature(stringToSign, kSecretAccessKey), signature);
}

void TestAmazonS3Signing::stringToSignFillsPlaceholdersOnce()
{
    QCOMPARE(AmazonS3::stringToSign(QStringLiteral("md5%2"), QStringLiteral("PNG"), QStringLiteral("date %1"),
                                    QStringLiteral("/b/p%40x/k.PNG")),
             QStringLiteral("PUT\nmd5%2\nfile/PNG\ndate %1\n/b/p%40x/k.PNG"));
}

void TestAmazonS3Signing::dateIsEnglishUtcWhateverTheLocale()
{
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QDateTime berlin(QDate(2007, 3, 27), QTime(21, 36, 42), QTimeZone(QByteArrayLiteral("Europe/Berlin")));
    const QString date = AmazonS3::httpDate(berlin);
    QLocale::setDefault(previous);
    QCOMPARE(date, QStringLiteral("Tue, 27 Mar 2007 19:36:42 +0000"));
}

void TestAmazonS3Signing::realDomainIsVirtualHosted()
{
    SAmazonS3StorageSettings settings = storageSettings(QStringLiteral("storage.pendulo.example"));
    CUploadFileRequest request;
    request.type = CUploadFileRequest::kEmailList;
    request.data = "a@example.com\n";
    request.extension = QStringLiteral("txt");
    request.name = QStringLiteral("emails");
    request.folder = QStringLiteral("me@x");
    const QNetworkRequest networkRequest = AmazonS3::buildNetworkRequest(request, settings);

    const QString host = kLogBucket + QStringLiteral(".storage.pendulo.example");
    QCOMPARE(networkRequest.url().toEncoded(), "https://" + host.toLatin1() + "/desktop/logs/me%40x/emails.txt");
    QCOMPARE(networkRequest.rawHeader("Host"), host.toLatin1());
    const QByteArray md5 = QCryptographicHash::hash(request.data, QCryptographicHash::Md5).toBase64();
    QCOMPARE(networkRequest.rawHeader("Content-MD5"), md5);
    QCOMPARE(networkRequest.rawHeader("Content-Length"), QByteArray("14"));
    QCOMPARE(networkRequest.rawHeader("Content-Type"), QByteArray("file/txt"));
    // The signed resource names the bucket, although the URL's path does not.
    const QByteArray stringToSign = "PUT\n" + md5 + "\nfile/txt\n" + networkRequest.rawHeader("Date") + "\n/"
                                    + kLogBucket.toLatin1() + "/desktop/logs/me%40x/emails.txt";
    const QByteArray signature =
        QMessageAuthenticationCode::hash(stringToSign, kSecretAccessKey.toLatin1(), QCryptographicHash::Sha1).toBase64();
    QCOMPARE(networkRequest.rawHeader("Authorization"), "AWS " + kAccessKeyId.toLatin1() + ':' + signature);
}

void TestAmazonS3Signing::addressDomainIsPathStyle_data()
{
    QTest::addColumn<QString>("domain");
    QTest::addColumn<bool>("pathStyle");

    QTest::newRow("name") << QStringLiteral("storage.pendulo.example") << false;
    QTest::newRow("name with port") << QStringLiteral("localhost:9000") << false;
    QTest::newRow("IPv4") << QStringLiteral("127.0.0.1") << true;
    QTest::newRow("IPv4 with port") << QStringLiteral("127.0.0.1:8443") << true;
    QTest::newRow("IPv6 with port") << QStringLiteral("[::1]:8443") << true;
    QTest::newRow("digits in a name") << QStringLiteral("s3.eu-1.pendulo.example") << false;
}

void TestAmazonS3Signing::addressDomainIsPathStyle()
{
    QFETCH(QString, domain);
    QFETCH(bool, pathStyle);
    QCOMPARE(AmazonS3::isPathStyleDomain(domain), pathStyle);
}

QTEST_GUILESS_MAIN(TestAmazonS3Signing)
#include "test_amazon_s3_signing.moc"

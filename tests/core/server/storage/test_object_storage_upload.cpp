// Uploads through the real network stack to a fake object storage over TLS
// that checks every signature; retry and stall timings run with a shortened
// second.
#include "core/logging/Log.h"
#include "support/ServerFixture.h"
#include "core/server/availability/CApiRequestPinger.h"
#include "core/server/availability/CInternetDetector.h"
#include "core/server/storage/AmazonS3Signing.h"
#include "core/server/storage/CAbstractUploadFileReply.h"
#include "core/server/storage/CAmazonS3FileStorage.h"
#include "support/ObjectStorageTestSupport.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QNetworkReply>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace PN::Test;

namespace {

// The real manager, except that it can withhold the reply of the next puts
// and keeps the last put's reply for the test to interfere with.
class CFaultInjectingNetworkAccessManager : public CAbstractNetworkAccessManager
{
public:
    explicit CFaultInjectingNetworkAccessManager(std::shared_ptr<CAbstractNetworkAccessManager> real)
        : m_real(std::move(real))
    {
    }

    QNetworkReply* send(int verb, QNetworkRequest request, const QByteArray& body) override
    {
        return m_real->send(verb, request, body);
    }
    void setReplyTimeout(QNetworkReply* reply, int milliseconds) override { m_real->setReplyTimeout(reply, milliseconds); }
    QNetworkReply* get(QNetworkRequest request) override { return m_real->get(request); }
    QNetworkReply* put(QNetworkRequest request, const QByteArray& body) override
    {
        if (withheldPuts > 0) {
            --withheldPuts;
            return nullptr;
        }
        lastPut = m_real->put(request, body);
        return lastPut;
    }
    QNetworkReply* head(QNetworkRequest request) override { return m_real->head(request); }
    QNetworkReply* post(QNetworkRequest request, const QByteArray& body) override
    {
        return m_real->post(request, body);
    }
    QNetworkProxy proxy() const override { return m_real->proxy(); }
    void applyProxySettings() override { m_real->applyProxySettings(); }

    int withheldPuts = 0;
    QPointer<QNetworkReply> lastPut;

private:
    std::shared_ptr<CAbstractNetworkAccessManager> m_real;
};

struct SOutcome
{
    int finishedCount = 0;
    int error = -1;
    QUrl url;
    uint id = 0;
    qint64 elapsedMs = 0;
};

CUploadFileRequest makeRequest(int type, const QByteArray& data, const QString& extension, bool retryAllowed,
                               const QString& name = QString(), const QString& folder = QString())
{
    CUploadFileRequest request;
    request.type = type;
    request.data = data;
    request.extension = extension;
    request.retryAllowed = retryAllowed;
    request.name = name;
    request.folder = folder;
    return request;
}

QList<qint64> gapsBetween(const QList<SObjectStorageRequest>& requests)
{
    QList<qint64> gaps;
    for (qsizetype i = 1; i < requests.size(); ++i)
        gaps.append(requests[i].receivedMs - requests[i - 1].receivedMs);
    return gaps;
}

// Timer expiries on a loaded machine come late by hundreds of milliseconds:
// a pause is checked for its minimum and against a scale error, while its
// length in seconds is read from the upload's own announcement.
constexpr qint64 kLateExpiryMs = 2000;

// The pauses, in seconds, that the upload with this id announced, in order.
QList<int> announcedPauses(const QString& log, uint id)
{
    const QRegularExpression pause(
        QStringLiteral("ID: %1\\s+File will be re-uploaded in (\\d+) seconds").arg(id));
    QList<int> pauses;
    QRegularExpressionMatchIterator it = pause.globalMatch(log);
    while (it.hasNext())
        pauses.append(it.next().captured(1).toInt());
    return pauses;
}

const QRegularExpression kHttpDate(QStringLiteral(
    "^(Mon|Tue|Wed|Thu|Fri|Sat|Sun), \\d\\d (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) \\d{4} "
    "\\d\\d:\\d\\d:\\d\\d \\+0000$"));

} // namespace

class TestObjectStorageUpload : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void storesSignedObject_data();
    void storesSignedObject();
    void wrongSignatureOrDigestIsRejected_data();
    void wrongSignatureOrDigestIsRejected();
    void failureIsDescribed_data();
    void failureIsDescribed();
    void emptyDataIsNotSent();
    void retriesAfterGrowingPauses();
    void retryGoesToNewKey();
    void availabilityGivesFreshRetries();
    void stalledTransferIsAbortedAndRetried();
    void transferWithoutProgressIsAborted();
    void steadySlowTransferIsNotAborted();
    void untrustedCertificateFails();
    void germanLocaleStillSignsEnglishDate();
    void settingsComeFromEnvironment();
    void releasedUploadAbortsItsTransfer();
    void withheldNetworkReplyIsFailedAttempt_data();
    void withheldNetworkReplyIsFailedAttempt();
    void destroyedNetworkReplyIsFailedAttempt();

private:
    std::unique_ptr<CAmazonS3FileStorage> makeStorage(int secondMs, const SAmazonS3StorageSettings& settings);
    std::unique_ptr<CAmazonS3FileStorage> makeStorage(int secondMs);
    // Uploads and waits for finished(), then a little longer to see that it came once.
    SOutcome run(CAbstractFileStorage& storage, const CUploadFileRequest& request, int timeoutMs = 10000);
    // Whether the log's result entry of that upload carries this error description.
    bool loggedDescription(uint id, const QString& description) const;

    QTemporaryDir m_dir;
    STestCertificates m_certificates;
    STestCertificates m_untrusted;
    QString m_logPath;
    std::unique_ptr<ServerFixture> m_api;
    std::shared_ptr<CInternetDetector> m_detector;
    std::shared_ptr<CApiRequestPinger> m_pinger;
    std::shared_ptr<CFaultInjectingNetworkAccessManager> m_nam;
    std::unique_ptr<FakeObjectStorage> m_fake;
};

void TestObjectStorageUpload::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QString error;
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("trusted")));
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("untrusted")));
    QVERIFY2(STestCertificates::create(m_dir.filePath(QStringLiteral("trusted")), {}, &m_certificates, &error),
             qPrintable(error));
    QVERIFY2(STestCertificates::create(m_dir.filePath(QStringLiteral("untrusted")), {}, &m_untrusted, &error),
             qPrintable(error));
    trustCa(m_certificates.ca);
    m_logPath = m_dir.filePath(QStringLiteral("test.log"));
    setLogFile(m_logPath);
}

void TestObjectStorageUpload::init()
{
    m_api = std::make_unique<ServerFixture>();
    // Offline at first: no pings until a test brings the connection up.
    m_detector = std::make_shared<CInternetDetector>(CInternetDetector::EBackend::None);
    m_pinger = std::make_shared<CApiRequestPinger>(CApiRequestPinger::Deps(m_api->communicator, m_detector));
    m_nam = std::make_shared<CFaultInjectingNetworkAccessManager>(m_api->nam);
    m_fake = std::make_unique<FakeObjectStorage>();
    QVERIFY(startFakeStorage(*m_fake, m_certificates));
}

void TestObjectStorageUpload::cleanup()
{
    m_fake.reset();
    m_pinger.reset();
    m_detector.reset();
    m_nam.reset();
    m_api.reset();
    QTest::qWait(0);
}

std::unique_ptr<CAmazonS3FileStorage> TestObjectStorageUpload::makeStorage(int secondMs,
                                                                           const SAmazonS3StorageSettings& settings)
{
    return std::make_unique<CAmazonS3FileStorage>(CAmazonS3FileStorage::Deps(m_nam, m_pinger), settings, secondMs);
}

std::unique_ptr<CAmazonS3FileStorage> TestObjectStorageUpload::makeStorage(int secondMs)
{
    return makeStorage(secondMs, storageSettings(m_fake->domain()));
}

SOutcome TestObjectStorageUpload::run(CAbstractFileStorage& storage, const CUploadFileRequest& request, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    std::unique_ptr<CAbstractUploadFileReply> reply(storage.upload(request));
    // Connected only now: a finished() sent from inside upload() would be missed.
    QSignalSpy spy(reply.get(), &CAbstractUploadFileReply::finished);
    SOutcome outcome;
    if (QTest::qWaitFor([&spy] { return spy.count() > 0; }, timeoutMs)) {
        outcome.elapsedMs = clock.elapsed();
        QTest::qWait(100);
    }
    outcome.finishedCount = int(spy.count());
    outcome.error = reply->error();
    outcome.url = reply->url();
    outcome.id = reply->id();
    return outcome;
}

bool TestObjectStorageUpload::loggedDescription(uint id, const QString& description) const
{
    const QString log = QString::fromUtf8(readWholeFile(m_logPath));
    const QString needle = QStringLiteral("Error description: ") + description + QLatin1Char('\n');
    for (qsizetype at = log.indexOf(needle); at >= 0; at = log.indexOf(needle, at + 1)) {
        const QString entry = log.mid(std::max<qsizetype>(0, at - 400), 400);
        const qsizetype header = entry.lastIndexOf(QStringLiteral("File upload to S3 finished"));
        if (header >= 0 && entry.mid(header).contains(QStringLiteral("ID: %1\n").arg(id)))
            return true;
    }
    return false;
}

void TestObjectStorageUpload::storesSignedObject_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("bucket");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("keyPattern");

    const QString generated = QStringLiteral("^[0-9a-f]{40}\\.%1$");
    QTest::newRow("screenshot") << 0 << QString() << QStringLiteral("PNG") << QStringLiteral("ignored/folder")
                                << kImageBucket << QStringLiteral("uploads") << generated.arg(QStringLiteral("PNG"));
    QTest::newRow("webcam shot") << 0 << QString() << QStringLiteral("JPG") << QString() << kImageBucket
                                 << QStringLiteral("uploads") << generated.arg(QStringLiteral("JPG"));
    QTest::newRow("other type goes with images") << 7 << QString() << QStringLiteral("bin") << QStringLiteral("f")
                                                 << kImageBucket << QStringLiteral("uploads")
                                                 << generated.arg(QStringLiteral("bin"));
    QTest::newRow("log archive, slash and at sign")
        << 1 << QStringLiteral("2024-05-01T10-00-00Z.log") << QStringLiteral("gz")
        << QStringLiteral("ann/smith@example.com") << kLogBucket
        << QStringLiteral("desktop/logs/ann_smith%40example.com") << QStringLiteral("^2024-05-01T10-00-00Z\\.log\\.gz$");
    QTest::newRow("e-mail list, tab and space")
        << 2 << QStringLiteral("emails") << QStringLiteral("txt") << QStringLiteral("a\tb c\x01") << kLogBucket
        << QStringLiteral("desktop/logs/a_b%20c_") << QStringLiteral("^emails\\.txt$");
    QTest::newRow("every forbidden character")
        << 1 << QStringLiteral("x") << QStringLiteral("gz") << QStringLiteral("/\\^`><{}[]#%~|'\"") << kLogBucket
        << QStringLiteral("desktop/logs/________________") << QStringLiteral("^x\\.gz$");
    QTest::newRow("non-ASCII folder")
        << 2 << QStringLiteral("emails") << QStringLiteral("txt") << QString::fromUtf8("j\xC3\xB6rg+\xE4\xBE\x8B")
        << kLogBucket << QStringLiteral("desktop/logs/j%C3%B6rg%2B%E4%BE%8B") << QStringLiteral("^emails\\.txt$");
    QTest::newRow("unreserved characters kept")
        << 1 << QStringLiteral("x") << QStringLiteral("gz") << QStringLiteral("Ab9-._") << kLogBucket
        << QStringLiteral("desktop/logs/Ab9-._") << QStringLiteral("^x\\.gz$");
}

void TestObjectStorageUpload::storesSignedObject()
{
    QFETCH(int, type);
    QFETCH(QString, name);
    QFETCH(QString, extension);
    QFETCH(QString, folder);
    QFETCH(QString, bucket);
    QFETCH(QString, prefix);
    QFETCH(QString, keyPattern);

    auto storage = makeStorage(1000);
    const QByteArray data = QByteArray("payload of ") + QTest::currentDataTag();
    const SOutcome outcome = run(*storage, makeRequest(type, data, extension, false, name, folder));
    QCOMPARE(outcome.finishedCount, 1);
    QCOMPARE(outcome.error, int(CAbstractUploadFileReply::kNoError));

    const QList<SObjectStorageRequest> requests = m_fake->requests();
    QCOMPARE(requests.size(), 1);
    const SObjectStorageRequest& sent = requests.first();
    QCOMPARE(sent.status, 200);  // the fake accepted signature, digest and date
    QCOMPARE(sent.bucket, bucket);
    QVERIFY2(sent.key.startsWith(prefix + QLatin1Char('/')), qPrintable(sent.key));
    const QString key = sent.key.mid(prefix.size() + 1);
    QVERIFY2(QRegularExpression(keyPattern).match(key).hasMatch(), qPrintable(key));
    QCOMPARE(m_fake->objects().value(bucket + QLatin1Char('/') + sent.key), data);
    QCOMPARE(sent.stringToSign, QStringLiteral("PUT\n%1\nfile/%2\n%3\n/%4/%5/%6")
                                    .arg(QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5)
                                                                 .toBase64()),
                                         extension, QString::fromLatin1(sent.header("date")), bucket, prefix, key));

    QCOMPARE(sent.header("content-type"), "file/" + extension.toUtf8());
    QCOMPARE(sent.header("content-length"), QByteArray::number(data.size()));
    QCOMPARE(sent.header("host"), m_fake->domain().toLatin1());
    QVERIFY(sent.header("authorization").startsWith("AWS " + kAccessKeyId.toLatin1() + ':'));
    QVERIFY2(kHttpDate.match(QString::fromLatin1(sent.header("date"))).hasMatch(), sent.header("date").constData());
    QVERIFY(sent.header("user-agent").startsWith("Mozilla/5.0 (Linux) Pendulo_Desktop/"));

    QCOMPARE(QString::fromLatin1(outcome.url.toEncoded()),
             QStringLiteral("https://%1/%2/%3/%4").arg(m_fake->domain(), bucket, prefix, key));
}

void TestObjectStorageUpload::wrongSignatureOrDigestIsRejected_data()
{
    QTest::addColumn<QString>("accessKeyId");
    QTest::addColumn<QString>("secretAccessKey");
    QTest::addColumn<bool>("tamperBody");
    QTest::addColumn<QByteArray>("errorCode");

    QTest::newRow("wrong secret") << kAccessKeyId << QStringLiteral("wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEZ") << false
                                  << QByteArray("SignatureDoesNotMatch");
    QTest::newRow("unknown key id") << QStringLiteral("AKIAIOSFODNN7EXAMPLF") << kSecretAccessKey << false
                                    << QByteArray("InvalidAccessKeyId");
    QTest::newRow("body changed after signing") << kAccessKeyId << kSecretAccessKey << true << QByteArray("BadDigest");
}

void TestObjectStorageUpload::wrongSignatureOrDigestIsRejected()
{
    QFETCH(QString, accessKeyId);
    QFETCH(QString, secretAccessKey);
    QFETCH(bool, tamperBody);
    QFETCH(QByteArray, errorCode);

    const SAmazonS3StorageSettings settings = storageSettings(m_fake->domain(), accessKeyId, secretAccessKey);
    const CUploadFileRequest request = makeRequest(0, "image bytes", QStringLiteral("PNG"), false);
    if (tamperBody) {
        // Signed for one body, sent with another of the same size.
        std::unique_ptr<QNetworkReply> reply(
            m_api->nam->put(AmazonS3::buildNetworkRequest(request, settings), "IMAGE BYTES"));
        QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 10000);
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 403);
    } else {
        auto storage = makeStorage(1000, settings);
        const SOutcome outcome = run(*storage, request);
        QCOMPARE(outcome.finishedCount, 1);
        QCOMPARE(outcome.error, int(CAbstractUploadFileReply::kFailed));
        QVERIFY(outcome.url.isEmpty());
        QTRY_VERIFY(loggedDescription(outcome.id, QStringLiteral("HTTP Code : 403 (Forbidden)")));
    }
    QCOMPARE(m_fake->requests().size(), 1);
    QCOMPARE(m_fake->requests().first().status, 403);
    QCOMPARE(m_fake->requests().first().errorCode, errorCode);
    QVERIFY(m_fake->objects().isEmpty());
}

void TestObjectStorageUpload::failureIsDescribed_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("description");

    const QByteArray withMessage = "<?xml version=\"1.0\"?><Error><Code>X</Code><Message>Quota of this bucket is "
                                   "used up</Message></Error>";
    QTest::newRow("405 with message") << 405 << withMessage << QStringLiteral("Quota of this bucket is used up");
    QTest::newRow("411 with message") << 411 << withMessage << QStringLiteral("Quota of this bucket is used up");
    QTest::newRow("413 without message") << 413 << QByteArray("<Error><Code>EntityTooLarge</Code></Error>")
                                         << QStringLiteral("Unknown error");
    QTest::newRow("400") << 400 << withMessage << QStringLiteral("HTTP Code : 400 (Bad Request)");
    QTest::newRow("403") << 403 << withMessage << QStringLiteral("HTTP Code : 403 (Forbidden)");
    QTest::newRow("500") << 500 << QByteArray() << QStringLiteral("HTTP Code : 500 (Internal Server Error)");
    QTest::newRow("connection refused") << 0 << QByteArray() << QStringLiteral("HTTP Code : 0 ()");
}

void TestObjectStorageUpload::failureIsDescribed()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, description);

    QString domain = m_fake->domain();
    if (status == 0) {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        domain = QStringLiteral("127.0.0.1:%1").arg(closed.serverPort());
    } else {
        m_fake->queueAnswer(FakeObjectStorage::Answer::Status, status, body);
    }
    auto storage = makeStorage(1000, storageSettings(domain));
    const SOutcome outcome = run(*storage, makeRequest(1, "log", QStringLiteral("gz"), false,
                                                       QStringLiteral("a"), QStringLiteral("me@example.com")));
    QCOMPARE(outcome.finishedCount, 1);
    QCOMPARE(outcome.error, int(CAbstractUploadFileReply::kFailed));
    QTRY_VERIFY(loggedDescription(outcome.id, description));
}

void TestObjectStorageUpload::emptyDataIsNotSent()
{
    auto storage = makeStorage(1000);
    std::unique_ptr<CAbstractUploadFileReply> reply(storage->upload(makeRequest(0, QByteArray(), QStringLiteral("PNG"), true)));
    QSignalSpy spy(reply.get(), &CAbstractUploadFileReply::finished);
    QCOMPARE(spy.count(), 0);
    QCOMPARE(reply->error(), int(CAbstractUploadFileReply::kNoData));
    QTRY_COMPARE(spy.count(), 1);
    QTest::qWait(100);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(m_fake->connectionCount(), 0);
    QVERIFY(reply->url().isEmpty());
    QTRY_VERIFY(readWholeFile(m_logPath).contains(
        QStringLiteral("ID: %1\n").arg(reply->id()).toUtf8()));
    QVERIFY(readWholeFile(m_logPath).contains("File is null. Won't be uploaded"));
}

void TestObjectStorageUpload::retriesAfterGrowingPauses()
{
    const int second = 20;
    auto storage = makeStorage(second);
    for (int i = 0; i < 5; ++i)
        m_fake->queueAnswer(FakeObjectStorage::Answer::Status, 500);
    const SOutcome outcome = run(*storage, makeRequest(0, "image", QStringLiteral("PNG"), true));
    QCOMPARE(outcome.finishedCount, 1);
    QCOMPARE(outcome.error, int(CAbstractUploadFileReply::kFailed));

    const QList<SObjectStorageRequest> requests = m_fake->requests();
    QCOMPARE(requests.size(), 5);
    const QList<qint64> gaps = gapsBetween(requests);
    const QList<int> expected = {5, 10, 20, 45};
    QTRY_COMPARE(announcedPauses(QString::fromUtf8(readWholeFile(m_logPath)), outcome.id), expected);
    for (qsizetype i = 0; i < gaps.size(); ++i) {
        QVERIFY2(gaps[i] >= expected[i] * second - 5 && gaps[i] < expected[i] * second + kLateExpiryMs,
                 qPrintable(QStringLiteral("pause %1 took %2 ms").arg(i + 1).arg(gaps[i])));
    }
}

void TestObjectStorageUpload::retryGoesToNewKey()
{
    auto storage = makeStorage(10);
    m_fake->queueAnswer(FakeObjectStorage::Answer::Status, 503);
    m_fake->queueAnswer(FakeObjectStorage::Answer::Status, 503);
    const SOutcome outcome = run(*storage, makeRequest(0, "same image", QStringLiteral("PNG"), true));
    QCOMPARE(outcome.finishedCount, 1);
    QCOMPARE(outcome.error, int(CAbstractUploadFileReply::kNoError));

    const QList<SObjectStorageRequest> requests = m_fake->requests();
    QCOMPARE(requests.size(), 3);
    QVERIFY(requests[0].key != requests[1].key && requests[1].key != requests[2].key
            && requests[0].key != requests[2].key);
    QCOMPARE(requests[2].status, 200);
    QVERIFY(outcome.url.toEncoded().endsWith(requests[2].key.toLatin1()));
}

void TestObjectStorageUpload::availabilityGivesFreshRetries()
{
    const int second = 20;
    auto storage = makeStorage(second);
    for (int i = 0; i < 7; ++i)
        m_fake->queueAnswer(FakeObjectStorage::Answer::Status, 500);
    QSignalSpy available(m_pinger.get(), &CAbstractApiServerAvailabilityChecker::availabilityChanged);
    // While the third retry waits, the connection comes back and a ping succeeds.
    connect(m_fake.get(), &FakeObjectStorage::requestReceived, this, [this] {
        if (m_fake->requests().size() == 3)
            m_detector->setConnected(true);
    });
    const SOutcome outcome = run(*storage, makeRequest(0, "image", QStringLiteral("PNG"), true), 15000);
    QCOMPARE(outcome.finishedCount, 1);
    QCOMPARE(outcome.error, int(CAbstractUploadFileReply::kFailed));
    QVERIFY(available.contains(QVariantList{true}));

    const QList<SObjectStorageRequest> requests = m_fake->requests();
    QCOMPARE(requests.size(), 7);
    const QList<qint64> gaps = gapsBetween(requests);
    // The pending pause keeps its length; the following failures start over at 10.
    const QList<int> expected = {5, 10, 20, 10, 20, 45};
    QTRY_COMPARE(announcedPauses(QString::fromUtf8(readWholeFile(m_logPath)), outcome.id), expected);
    for (qsizetype i = 0; i < gaps.size(); ++i) {
        QVERIFY2(gaps[i] >= expected[i] * second - 5 && gaps[i] < expected[i] * second + kLateExpiryMs,
                 qPrintable(QStringLiteral("pause %1 took %2 ms").arg(i + 1).arg(gaps[i])));
    }
}

void TestObjectStorageUpload::stalledTransferIsAbortedAndRetried()
{
    const int second = 10;
    auto storage = makeStorage(second);
    m_fake->queueAnswer(FakeObjectStorage::Answer::NoAnswer);
    const SOutcome outcome = run(*storage, makeRequest(0, "image", QStringLiteral("PNG"), true));
    QCOMPARE(outcome.finishedCount, 1);
    QCOMPARE(outcome.error, int(CAbstractUploadFileReply::kNoError));
    const QList<SObjectStorageRequest> requests = m_fake->requests();
    QCOMPARE(requests.size(), 2);
    // More than 60 s without a report, then the 5 s pause.
    QVERIFY2(requests[1].receivedMs - requests[0].receivedMs >= (60 + 5) * second,
             qPrintable(QString::number(requests[1].receivedMs - requests[0].receivedMs)));
    QTRY_VERIFY(readWholeFile(m_logPath).contains(
        QStringLiteral("Aborting file upload since upload timeout elapsed (id: %1)").arg(outcome.id).toUtf8()));
}

void TestObjectStorageUpload::transferWithoutProgressIsAborted()
{
    const int second = 10;
    auto storage = makeStorage(second);
    m_fake->setHandshaking(false);  // the connection opens, not a byte of the body leaves
    const SOutcome outcome = run(*storage, makeRequest(0, "image", QStringLiteral("PNG"), false), 5000);
    QCOMPARE(outcome.finishedCount, 1);
    QCOMPARE(outcome.error, int(CAbstractUploadFileReply::kFailed));
    QVERIFY(outcome.elapsedMs >= 60 * second);
    QCOMPARE(m_fake->requests().size(), 0);
    QVERIFY(m_fake->connectionCount() >= 1);
    QTRY_VERIFY(readWholeFile(m_logPath).contains(
        QStringLiteral("Aborting file upload since upload timeout elapsed (id: %1)").arg(outcome.id).toUtf8()));
}

void TestObjectStorageUpload::steadySlowTransferIsNotAborted()
{
    const int second = 5;
    auto storage = makeStorage(second);
    m_fake->setThrottle(64 * 1024, 20);
    const QByteArray data(2 * 1024 * 1024, 'x');
    const SOutcome outcome = run(*storage, makeRequest(0, data, QStringLiteral("PNG"), false), 30000);
    QCOMPARE(outcome.finishedCount, 1);
    QCOMPARE(outcome.error, int(CAbstractUploadFileReply::kNoError));
    QCOMPARE(m_fake->requests().size(), 1);
    // Only meaningful when the transfer outlasted the stall limit.
    QVERIFY2(outcome.elapsedMs > 61 * second * 2, qPrintable(QString::number(outcome.elapsedMs)));
}

void TestObjectStorageUpload::untrustedCertificateFails()
{
    FakeObjectStorage untrusted;
    QVERIFY(startFakeStorage(untrusted, m_untrusted));
    auto storage = makeStorage(1000, storageSettings(untrusted.domain()));
    const SOutcome outcome = run(*storage, makeRequest(0, "image", QStringLiteral("PNG"), false));
    QCOMPARE(outcome.finishedCount, 1);
    QCOMPARE(outcome.error, int(CAbstractUploadFileReply::kFailed));
    QCOMPARE(untrusted.requests().size(), 0);
    QVERIFY(untrusted.connectionCount() >= 1);
}

void TestObjectStorageUpload::germanLocaleStillSignsEnglishDate()
{
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    auto storage = makeStorage(1000);
    const SOutcome outcome = run(*storage, makeRequest(2, "a@example.com", QStringLiteral("txt"), false,
                                                       QStringLiteral("emails"), QStringLiteral("a@example.com")));
    QLocale::setDefault(previous);
    QCOMPARE(outcome.error, int(CAbstractUploadFileReply::kNoError));
    QCOMPARE(m_fake->requests().size(), 1);
    QCOMPARE(m_fake->requests().first().status, 200);
    QVERIFY(kHttpDate.match(QString::fromLatin1(m_fake->requests().first().header("date"))).hasMatch());
}

void TestObjectStorageUpload::settingsComeFromEnvironment()
{
    setStorageEnvironment(m_fake->domain());
    CAmazonS3FileStorage storage(CAmazonS3FileStorage::Deps(m_nam, m_pinger));
    clearStorageEnvironment();

    const SOutcome image = run(storage, makeRequest(0, "image", QStringLiteral("JPG"), false));
    const SOutcome log = run(storage, makeRequest(1, "log", QStringLiteral("gz"), false, QStringLiteral("l"),
                                                  QStringLiteral("me")));
    QCOMPARE(image.error, int(CAbstractUploadFileReply::kNoError));
    QCOMPARE(log.error, int(CAbstractUploadFileReply::kNoError));
    QCOMPARE(m_fake->requests().size(), 2);
    QCOMPARE(m_fake->requests()[0].bucket, kImageBucket);
    QCOMPARE(m_fake->requests()[1].bucket, kLogBucket);
}

void TestObjectStorageUpload::releasedUploadAbortsItsTransfer()
{
    auto storage = makeStorage(1000);
    m_fake->queueAnswer(FakeObjectStorage::Answer::NoAnswer);
    auto* reply = storage->upload(makeRequest(0, "image", QStringLiteral("PNG"), true));
    QTRY_COMPARE(m_fake->requests().size(), 1);
    QCOMPARE(m_fake->openConnectionCount(), 1);
    QVERIFY(m_nam->lastPut);
    delete reply;
    // The connection closes and the network reply is freed.
    QTRY_COMPARE(m_fake->openConnectionCount(), 0);
    QTRY_VERIFY(!m_nam->lastPut);
}

void TestObjectStorageUpload::withheldNetworkReplyIsFailedAttempt_data()
{
    QTest::addColumn<bool>("retryAllowed");
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("stored");

    QTest::newRow("retried") << true << int(CAbstractUploadFileReply::kNoError) << 1;
    QTest::newRow("given up") << false << int(CAbstractUploadFileReply::kFailed) << 0;
}

void TestObjectStorageUpload::withheldNetworkReplyIsFailedAttempt()
{
    QFETCH(bool, retryAllowed);
    QFETCH(int, error);
    QFETCH(int, stored);

    auto storage = makeStorage(10);
    m_nam->withheldPuts = 1;
    const SOutcome outcome = run(*storage, makeRequest(0, "image", QStringLiteral("PNG"), retryAllowed));
    QCOMPARE(outcome.finishedCount, 1);
    QCOMPARE(outcome.error, error);
    QCOMPARE(int(m_fake->objects().size()), stored);
}

void TestObjectStorageUpload::destroyedNetworkReplyIsFailedAttempt()
{
    auto storage = makeStorage(10);
    m_fake->queueAnswer(FakeObjectStorage::Answer::NoAnswer);
    std::unique_ptr<CAbstractUploadFileReply> reply(storage->upload(makeRequest(0, "image", QStringLiteral("PNG"), true)));
    QSignalSpy spy(reply.get(), &CAbstractUploadFileReply::finished);
    QTRY_COMPARE(m_fake->requests().size(), 1);
    QVERIFY(m_nam->lastPut);
    delete m_nam->lastPut.data();
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(reply->error(), int(CAbstractUploadFileReply::kNoError));
    QCOMPARE(m_fake->requests().size(), 2);
}

QTEST_GUILESS_MAIN(TestObjectStorageUpload)
#include "test_object_storage_upload.moc"

// Downloads through the real network access manager from the fake API server
// (plain HTTP) and from a TLS endpoint whose certificate is not trusted.
#include "support/ServerFixture.h"
#include "core/server/storage/CFileDownloader.h"
#include "support/ObjectStorageTestSupport.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace PN::Test;

class TestFileDownloader : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void finishedDownloadIsReported_data();
    void finishedDownloadIsReported();
    void downloadsInFlightAreToldApart();
    void silentServerTimesOut();
    void releasedDownloaderStillEndsItsTransfers();
    void onlyHttpAndHttpsAreFetched_data();
    void onlyHttpAndHttpsAreFetched();
    void untrustedCertificateFails();

private:
    std::unique_ptr<ServerFixture> m_api;
};

void TestFileDownloader::init()
{
    m_api = std::make_unique<ServerFixture>();
}

void TestFileDownloader::cleanup()
{
    m_api.reset();
}

void TestFileDownloader::finishedDownloadIsReported_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("qtError");  // part of Qt's error text on failure

    QTest::newRow("picture") << 200 << QByteArray("\x89PNG\r\n\x1a\n\0\0binary", 16) << true << QString();
    QTest::newRow("empty") << 200 << QByteArray() << true << QString();
    QTest::newRow("not found") << 404 << QByteArray("nope") << false << QStringLiteral("Not Found");
    QTest::newRow("server error") << 500 << QByteArray() << false << QStringLiteral("Internal Server Error");
}

void TestFileDownloader::finishedDownloadIsReported()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, ok);
    QFETCH(QString, qtError);

    m_api->server.setReply("GET", QStringLiteral("/avatar/*"),
                           SScriptedReply::respond(SFakeResponse::raw(status, body, "image/png")));
    CFileDownloader downloader(CFileDownloader::Deps(m_api->nam));
    QSignalSpy okSpy(&downloader, &CAbstractFileDownloader::downloadOk);
    QSignalSpy failedSpy(&downloader, &CAbstractFileDownloader::downloadFailed);
    QUrl url = m_api->server.url(QStringLiteral("avatar/abc"));
    url.setQuery(QStringLiteral("d=404"));
    const int id = downloader.download(url);
    QVERIFY(id >= 1 && id <= 1000000);

    QTRY_COMPARE(okSpy.count() + failedSpy.count(), 1);
    QTest::qWait(50);
    QCOMPARE(okSpy.count() + failedSpy.count(), 1);
    if (ok) {
        QCOMPARE(okSpy.first().at(0).toUInt(), uint(id));
        QCOMPARE(okSpy.first().at(1).toByteArray(), body);
    } else {
        QCOMPARE(failedSpy.first().at(0).toUInt(), uint(id));
        const QString text = failedSpy.first().at(1).toString();
        QVERIFY2(text.startsWith(QStringLiteral("Download file request failed.\nError:")), qPrintable(text));
        QVERIFY2(text.contains(qtError), qPrintable(text));
    }
    const SRecordedRequest request = m_api->server.lastRequest();
    QCOMPARE(request.query.toString(), QStringLiteral("d=404"));
}

void TestFileDownloader::downloadsInFlightAreToldApart()
{
    m_api->server.setReply("GET", QStringLiteral("/slow"), SScriptedReply::respond(SFakeResponse::raw(200, "slow"), 300));
    m_api->server.setReply("GET", QStringLiteral("/fast"), SScriptedReply::respond(SFakeResponse::raw(200, "fast")));
    CFileDownloader downloader(CFileDownloader::Deps(m_api->nam));
    QSignalSpy okSpy(&downloader, &CAbstractFileDownloader::downloadOk);
    const int slow = downloader.download(m_api->server.url(QStringLiteral("slow")));
    const int fast = downloader.download(m_api->server.url(QStringLiteral("fast")));
    QVERIFY(slow != 0 && fast != 0 && slow != fast);
    QTRY_COMPARE(okSpy.count(), 2);
    QCOMPARE(okSpy[0].at(0).toUInt(), uint(fast));
    QCOMPARE(okSpy[0].at(1).toByteArray(), QByteArray("fast"));
    QCOMPARE(okSpy[1].at(0).toUInt(), uint(slow));
    QCOMPARE(okSpy[1].at(1).toByteArray(), QByteArray("slow"));
}

void TestFileDownloader::silentServerTimesOut()
{
    m_api->server.setReply("GET", QStringLiteral("/silent"), SScriptedReply::noAnswer());
    CFileDownloader downloader(CFileDownloader::Deps(m_api->nam), 300);
    QSignalSpy failedSpy(&downloader, &CAbstractFileDownloader::downloadFailed);
    const int id = downloader.download(m_api->server.url(QStringLiteral("silent")));
    QVERIFY(id != 0);
    QTRY_COMPARE_WITH_TIMEOUT(failedSpy.count(), 1, 5000);
    QCOMPARE(failedSpy.first().at(0).toUInt(), uint(id));
    QVERIFY2(failedSpy.first().at(1).toString().contains(QStringLiteral("Operation canceled")),
             qPrintable(failedSpy.first().at(1).toString()));
}

void TestFileDownloader::releasedDownloaderStillEndsItsTransfers()
{
    m_api->server.setReply("GET", QStringLiteral("/silent"), SScriptedReply::noAnswer());
    auto downloader = std::make_unique<CFileDownloader>(CFileDownloader::Deps(m_api->nam), 300);
    QVERIFY(downloader->download(m_api->server.url(QStringLiteral("silent"))) != 0);
    QTRY_COMPARE(m_api->server.openConnectionCount(), 1);
    downloader.reset();
    QTRY_COMPARE_WITH_TIMEOUT(m_api->server.openConnectionCount(), 0, 5000);
}

void TestFileDownloader::onlyHttpAndHttpsAreFetched_data()
{
    QTest::addColumn<QUrl>("url");

    QTest::newRow("file") << QUrl(QStringLiteral("file:///etc/passwd"));
    QTest::newRow("ftp") << QUrl(QStringLiteral("ftp://127.0.0.1/avatar.png"));
    QTest::newRow("data") << QUrl(QStringLiteral("data:image/png;base64,iVBORw0KGgo="));
    QTest::newRow("qrc") << QUrl(QStringLiteral("qrc:/images/logo.png"));
    QTest::newRow("relative") << QUrl(QStringLiteral("avatar.png"));
    QTest::newRow("empty") << QUrl();
}

void TestFileDownloader::onlyHttpAndHttpsAreFetched()
{
    QFETCH(QUrl, url);
    CFileDownloader downloader(CFileDownloader::Deps(m_api->nam));
    QSignalSpy okSpy(&downloader, &CAbstractFileDownloader::downloadOk);
    QSignalSpy failedSpy(&downloader, &CAbstractFileDownloader::downloadFailed);
    QCOMPARE(downloader.download(url), 0);
    QTest::qWait(100);
    QCOMPARE(okSpy.count() + failedSpy.count(), 0);
}

void TestFileDownloader::untrustedCertificateFails()
{
    QTemporaryDir dir;
    STestCertificates certificates;
    QString error;
    QVERIFY2(STestCertificates::create(dir.path(), {}, &certificates, &error), qPrintable(error));
    FakeObjectStorage endpoint;  // its CA is not trusted by this process
    QVERIFY(endpoint.start(certificates.server, certificates.serverKey));

    CFileDownloader downloader(CFileDownloader::Deps(m_api->nam));
    QSignalSpy failedSpy(&downloader, &CAbstractFileDownloader::downloadFailed);
    const int id = downloader.download(QUrl(QStringLiteral("https://%1/avatar.png").arg(endpoint.domain())));
    QVERIFY(id != 0);
    QTRY_COMPARE(failedSpy.count(), 1);
    QVERIFY(failedSpy.first().at(1).toString().startsWith(QStringLiteral("Download file request failed.\nError:")));
    QCOMPARE(endpoint.requests().size(), 0);
}

QTEST_GUILESS_MAIN(TestFileDownloader)
#include "test_file_downloader.moc"

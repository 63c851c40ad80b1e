// Replies that break off or never end: a reply that fails in transport is a
// failure with status 0 whatever it carried, and no body is buffered past its
// limit.
#include "core/server/CMisbehavingHttpServer.h"
#include "core/server/CGetProjectListRequest.h"
#include "core/server/CPingRequest.h"
#include "core/server/ReplyGuards.h"
#include "support/ServerFixture.h"
#include "core/server/storage/CFileDownloader.h"
#include "support/LogCapture.h"

#include <QSignalSpy>
#include <QTest>

using namespace PN::Test;
using EMode = CMisbehavingHttpServer::EMode;

// Sets a deliberately faulty local HTTP server against the API communicator and then against the
// file downloader, and checks how each reports the broken reply. The data functions supply the
// server mode as an int, which the tests cast back to the enum. Both clients run with a lowered
// body limit, and for oversized bodies the failure text must quote that limit in bytes. Log
// capture starts before the request goes out, so the abort message can be counted.
class TestReplyFailures : public QObject
{
    Q_OBJECT

private slots:
    void brokenReplyIsFailure_data()
    {
        // QTest checks the type of each row value against its column at run time, hence the int()
        // casts and the u suffixes in the rows.
        QTest::addColumn<int>("modeValue");
        QTest::addColumn<QString>("description");
        QTest::addColumn<uint>("timeoutMs");
        QTest::newRow("headers, then silence until the time-out")
            << int(EMode::HeadersThenSilence) << QStringLiteral("Request timed out after 500 ms") << 500u;
        // An empty description means that the exact text is left open: the test then accepts any
        // text that is not empty.
        QTest::newRow("body cut short") << int(EMode::TruncatedBody) << QString() << 20000u;
        QTest::newRow("endless body") << int(EMode::EndlessBody)
                                      << QStringLiteral("Reply body larger than 1048576 bytes") << 30000u;
        // Whole before Qt's throttled progress report: the reply has ended when the
        // limit is noticed, and still fails.
        QTest::newRow("burst body") << int(EMode::BurstBody)
                                    << QStringLiteral("Reply body larger than 1048576 bytes") << 30000u;
    }

    void brokenReplyIsFailure()
    {
        QFETCH(int, modeValue);
        const auto mode = EMode(modeValue);
        QFETCH(QString, description);
        QFETCH(uint, timeoutMs);

        CMisbehavingHttpServer server(mode);
        QVERIFY(server.start());
        ServerFixture fixture;
        fixture.communicator->setBaseUrl(server.url().toString());
        // Has to precede setReplyBodyLimit(): it checks the limit that a fresh communicator starts
        // with.
        QCOMPARE(fixture.communicator->replyBodyLimit(), PN::Server::kApiReplyBodyLimit);
        QCOMPARE(PN::Server::kApiReplyBodyLimit, 16 * 1024 * 1024);
        // A smaller limit than the 16 MiB of the program keeps the test quick.
        fixture.communicator->setReplyBodyLimit(1024 * 1024);
        LogCapture log;

        // A request that reads a body; the ping's own limit is smaller still.
        const ResultPtr result = fixture.run(new CGetProjectListRequest, timeoutMs);
        // QVERIFY leaves the test function on failure, so a null result is not dereferenced below.
        QVERIFY(result);
        QVERIFY(!result->success);
        QCOMPARE(result->responseCode, 0);
        if (!description.isEmpty())
            QCOMPARE(result->errorDescription, description);
        else
            QVERIFY(!result->errorDescription.isEmpty());

        if (mode == EMode::EndlessBody || mode == EMode::BurstBody) {
            // Exactly one match: an abort logged twice for the same reply would fail here too.
            QCOMPARE(log.texts().filter(QStringLiteral("Reply aborted: ") + description).size(), 1);
        }
    }

    void endlessDownloadFails_data()
    {
        QTest::addColumn<int>("modeValue");
        QTest::newRow("endless body") << int(EMode::EndlessBody);
        QTest::newRow("burst body") << int(EMode::BurstBody);
    }

    void endlessDownloadFails()
    {
        QFETCH(int, modeValue);
        const auto mode = EMode(modeValue);
        CMisbehavingHttpServer server(mode);
        QVERIFY(server.start());
        ServerFixture fixture;
        QCOMPARE(CFileDownloader::kDefaultMaxBodyBytes, 64 * 1024 * 1024);
        // The last argument is the limit behind the expected message: 2 * 1024 * 1024 = 2097152.
        CFileDownloader downloader(CFileDownloader::Deps(fixture.nam), 30000, 2 * 1024 * 1024);
        // Both spies are connected before download() is called, so that no signal is missed.
        QSignalSpy failed(&downloader, &CAbstractFileDownloader::downloadFailed);
        QSignalSpy ok(&downloader, &CAbstractFileDownloader::downloadOk);
        LogCapture log;

        const int id = downloader.download(server.url());
        QVERIFY(id != 0);
        // Runs the event loop until the first failure arrives, for at most 30 s; the check on ok
        // covers the signals received up to then.
        QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 30000);
        QCOMPARE(ok.count(), 0);
        QCOMPARE(failed.at(0).at(0).toUInt(), uint(id));
        QVERIFY(failed.at(0).at(1).toString().contains(QStringLiteral("Reply body larger than 2097152 bytes")));
        QCOMPARE(log.texts().filter(QStringLiteral("Reply aborted: Reply body larger than 2097152 bytes")).size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestReplyFailures)
#include "test_reply_failures.moc"

// Create-image requests against the fake API server: sent at once or kept
// until the server is reachable and the activity has its server id, never
// more than four in flight, forgotten at sign-off.
#include "ActivityTestFixture.h"
#include "support/LogCapture.h"
#include "core/server/CCreateActivityRequest.h"
#include "tracking/snapshots/manager/CSnapshotDispatcher.h"

#include <QSignalBlocker>
#include <QSignalSpy>
#include <QTest>

using namespace PN::Test;

namespace {

const QByteArray Put = "PUT";
const QString Images = QStringLiteral("/activities/:activity_id/images");

QDateTime at(int second)
{
    return QDateTime(QDate(2023, 6, 7), QTime(8, 30, second), Qt::OffsetFromUTC, 7200);
}

QUrl imageUrl(int id)
{
    return QUrl(QStringLiteral("https://objects.test/user/%1.png").arg(id));
}

} // namespace

class TestSnapshotDispatcher : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ActivityTestFixture> m_f;
    std::unique_ptr<CSnapshotDispatcher> m_dispatcher;
    int m_apiActivityId = 0;

    FakeApiServer& server() { return m_f->server; }
    int activityOnServer()
    {
        PN::Api::SActivity activity;
        activity.projectId = m_f->projectId;
        activity.startTime = QDateTime::currentDateTime().addSecs(-600 - 60 * m_f->backend.activities().size());
        activity.endTime = activity.startTime.addSecs(300);
        const auto result = m_f->runAs<PN::Server::Request::SCreateActivityResult>(
            new CCreateActivityRequest(activity));
        return result ? result->apiId : 0;
    }
    bool create(int snapshotId, PN::Api::ApiActivityId apiId, bool isScreenshot = true,
                PN::Api::ActivityId activityId = 5)
    {
        return m_dispatcher->createImage(snapshotId, m_f->projectId, activityId, apiId, imageUrl(snapshotId),
                                         isScreenshot, snapshotId % 2 == 1, true, at(snapshotId), QDateTime());
    }
    QStringList sentUrls()
    {
        QStringList urls;
        for (const auto& request : server().requests(Put, Images))
            urls << FakeApiBackend::field(wireFields(request.body), QStringLiteral("url"));
        return urls;
    }

private slots:
    void init()
    {
        m_f = std::make_unique<ActivityTestFixture>();
        m_f->addServerUserAndProject();
        m_f->announceUser();
        m_apiActivityId = activityOnServer();
        QVERIFY(m_apiActivityId != 0);
        m_f->availability->setAvailable(true);
        m_dispatcher = std::make_unique<CSnapshotDispatcher>(
            CSnapshotDispatcher::Deps(m_f->user, m_f->communicator, m_f->availability));
    }
    void cleanup()
    {
        m_dispatcher.reset();
        m_f.reset();
    }

    void sentAtOnceWithTheImageFields()
    {
        QSignalSpy started(m_dispatcher.get(), &CSnapshotDispatcher::imageRequestStartedUploading);
        QSignalSpy finished(m_dispatcher.get(), &CSnapshotDispatcher::imageRequestFinishedUploading);
        LogCapture log;
        QVERIFY(m_dispatcher->createImage(3, m_f->projectId, 5, m_apiActivityId, imageUrl(3), false, true, false,
                                          at(4), at(1)));
        QCOMPARE(started.size(), 1);
        QCOMPARE(started[0], (QVariantList{3, false}));
        QCOMPARE(log.count(QStringLiteral("Sending create image request, id: 3, activity API id: %1, blur: 1, "
                                          "randomized: 0, type: camerashot, taken at: 2023-06-07T08:30:04+02:00")
                               .arg(m_apiActivityId)),
                 1);
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
        QCOMPARE(finished[0], (QVariantList{3, false, 201}));
        QCOMPARE(log.count(QStringLiteral("Image request 3 (camerashot) handled with code 201")), 1);
        QVERIFY(m_dispatcher->pending().empty());

        QCOMPARE(m_f->backend.images().size(), 1);
        const SFakeImage image = m_f->backend.images().first();
        QCOMPARE(image.activityId, m_apiActivityId);
        const auto field = [&image](const char* key) { return FakeApiBackend::field(image.fields, QString::fromLatin1(key)); };
        QCOMPARE(field("url"), imageUrl(3).toString());
        QCOMPARE(field("type"), QStringLiteral("webcamshot"));
        QCOMPARE(field("blurred"), QStringLiteral("1"));
        QCOMPARE(field("taken_at"), QStringLiteral("2023-06-07T08:30:04+02:00"));
        QCOMPARE(field("pair_taken_at"), QStringLiteral("2023-06-07T08:30:01+02:00"));
    }

    void serverCodesArePassedOn_data()
    {
        QTest::addColumn<bool>("knownActivity");
        QTest::addColumn<bool>("withUrl");
        QTest::addColumn<int>("code");
        QTest::newRow("unknown activity") << false << true << 404;
        QTest::newRow("no url") << true << false << 422;
    }
    void serverCodesArePassedOn()
    {
        QFETCH(bool, knownActivity);
        QFETCH(bool, withUrl);
        QFETCH(int, code);
        QSignalSpy finished(m_dispatcher.get(), &CSnapshotDispatcher::imageRequestFinishedUploading);
        QVERIFY(m_dispatcher->createImage(1, m_f->projectId, 5, knownActivity ? m_apiActivityId : 99999,
                                          withUrl ? imageUrl(1) : QUrl(), true, false, false, at(1), QDateTime()));
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
        QCOMPARE(finished[0], (QVariantList{1, true, code}));
        QVERIFY(m_dispatcher->pending().empty());
    }

    void waitsForTheActivitysServerId()
    {
        QSignalSpy started(m_dispatcher.get(), &CSnapshotDispatcher::imageRequestStartedUploading);
        QSignalSpy finished(m_dispatcher.get(), &CSnapshotDispatcher::imageRequestFinishedUploading);
        QVERIFY(!create(1, 0));
        QVERIFY(!create(2, 0, false));
        QVERIFY(!create(3, 0, true, 6)); // another activity
        QVERIFY(started.isEmpty());
        QCOMPARE(m_dispatcher->pending().size(), size_t(3));

        LogCapture log;
        m_dispatcher->onActivityApiIdReceived(5, m_apiActivityId);
        QCOMPARE(log.count(QStringLiteral("Pending snapshot 1 received API id %1").arg(m_apiActivityId)), 1);
        QCOMPARE(log.count(QStringLiteral("Pending snapshot 2 received API id %1").arg(m_apiActivityId)), 1);
        QCOMPARE(log.texts().filter(QStringLiteral("Pending snapshot 3")).size(), 0);
        QCOMPARE(started.size(), 2);
        QCOMPARE(started[0], (QVariantList{1, true}));
        QCOMPARE(started[1], (QVariantList{2, false}));
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 20000);
        QCOMPARE(sentUrls(), (QStringList{imageUrl(1).toString(), imageUrl(2).toString()}));
        QCOMPARE(m_dispatcher->pending().size(), size_t(1));
        QCOMPARE(m_dispatcher->pending().front().snapshotId, 3);

        // The same id again changes nothing and logs nothing.
        log.clear();
        m_dispatcher->onActivityApiIdReceived(5, m_apiActivityId);
        QVERIFY(log.texts().filter(QStringLiteral("Pending snapshot")).isEmpty());
    }

    void atMostFourInFlight()
    {
        server().setReply(Put, Images, SScriptedReply::handle(700));
        int inFlight = 0;
        int most = 0;
        connect(m_dispatcher.get(), &CSnapshotDispatcher::imageRequestStartedUploading, this,
                [&] { most = std::max(most, ++inFlight); });
        QList<int> finishedIds;
        connect(m_dispatcher.get(), &CSnapshotDispatcher::imageRequestFinishedUploading, this,
                [&](int id, bool, int code) {
                    --inFlight;
                    if (code == 201)
                        finishedIds << id;
                });
        QList<bool> sentAtOnce;
        for (int id = 1; id <= 7; ++id)
            sentAtOnce << create(id, m_apiActivityId);
        QCOMPARE(sentAtOnce, (QList<bool>{true, true, true, true, false, false, false}));
        QTRY_COMPARE_WITH_TIMEOUT(finishedIds.size(), 7, 30000);
        QCOMPARE(most, 4);
        QCOMPARE(m_f->backend.images().size(), 7);
        QCOMPARE(sentUrls().mid(4), (QStringList{imageUrl(5).toString(), imageUrl(6).toString(), imageUrl(7).toString()}));
    }

    void otherResultsStillLetWaitingRequestsOut()
    {
        m_f->availability->setAvailable(false);
        QVERIFY(!create(1, m_apiActivityId));
        {
            // Reachable again without the signal: only a finished request lets it out.
            const QSignalBlocker blocker(m_f->availability.get());
            m_f->availability->setAvailable(true);
        }
        QVERIFY(m_dispatcher->pending().front().state == SPendingImageRequest::Waiting);
        auto other = std::make_shared<PN::Server::Request::SApiRequestResult>(PN::Server::Request::CreateActivity);
        other->requestId = 424242;
        other->responseCode = 201;
        QSignalSpy finished(m_dispatcher.get(), &CSnapshotDispatcher::imageRequestFinishedUploading);
        m_dispatcher->onRequestFinished(other->requestId, other);
        QCOMPARE(m_dispatcher->pending().size(), size_t(1));
        QVERIFY(m_dispatcher->pending().front().state == SPendingImageRequest::Sent);
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
    }

    void availabilitySignalArgumentIsIgnored()
    {
        m_f->availability->setAvailable(false);
        QVERIFY(!create(1, m_apiActivityId));
        emit m_f->availability->availabilityChanged(true); // the checker still says unreachable
        QVERIFY(m_dispatcher->pending().front().state == SPendingImageRequest::Waiting);
        {
            const QSignalBlocker blocker(m_f->availability.get());
            m_f->availability->setAvailable(true);
        }
        QSignalSpy started(m_dispatcher.get(), &CSnapshotDispatcher::imageRequestStartedUploading);
        emit m_f->availability->availabilityChanged(false);
        QCOMPARE(started.size(), 1);
    }

    void signOffAndActivityRemovalForgetRequests()
    {
        server().setReply(Put, Images, SScriptedReply::handle(500));
        QSignalSpy finished(m_dispatcher.get(), &CSnapshotDispatcher::imageRequestFinishedUploading);
        QSignalSpy answered(m_f->communicator.get(), &CAbstractApiServerCommunicator::requestFinished);
        QVERIFY(create(1, m_apiActivityId, true, 5));
        QVERIFY(create(2, m_apiActivityId, true, 6));
        QVERIFY(!create(3, 0, true, 6));
        QVERIFY(!create(4, 0, true, 7));
        m_dispatcher->removeForActivity(6);
        QCOMPARE(m_dispatcher->pending().size(), size_t(2));
        emit m_f->user->signedOff();
        QVERIFY(m_dispatcher->pending().empty());
        // Both answers arrive; neither may be reported.
        QTRY_COMPARE_WITH_TIMEOUT(answered.size(), 2, 20000);
        QVERIFY(finished.isEmpty());
    }
};

QTEST_MAIN(TestSnapshotDispatcher)
#include "test_snapshot_dispatcher.moc"

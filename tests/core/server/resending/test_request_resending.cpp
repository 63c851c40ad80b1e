// The HTTP-code resend policy in the real communicator, against a fake API
// server on 127.0.0.1, with short delay tables in place of the standard one.
#include "support/LogCapture.h"
#include "core/server/resending/CApiRequestResender.h"
#include "core/server/resending/RequestResendDelays.h"
#include "core/server/resending/ResendFixture.h"

#include <QTest>
#include <numeric>

using namespace PN::Test;
using namespace PN::Server::Request;

namespace {

// A create-activity request whose verb can be made unsendable, so that the
// network manager makes no reply for its resend.
class CUnsendableActivityRequest : public CCreateActivityRequest
{
public:
    CUnsendableActivityRequest() : CCreateActivityRequest(ResendFixture::activity(0, 0)) {}
    Verb verb() const override { return unsendable ? Verb(99) : CCreateActivityRequest::verb(); }
    bool unsendable = false;
};

// The real network manager, remembering the replies it makes.
class CRecordingNetworkAccessManager : public CNetworkAccessManager
{
public:
    using CNetworkAccessManager::CNetworkAccessManager;
    QNetworkReply* send(int verb, QNetworkRequest request, const QByteArray& body) override
    {
        QNetworkReply* reply = CNetworkAccessManager::send(verb, request, body);
        replies.append(reply);
        return reply;
    }
    QList<QPointer<QNetworkReply>> replies;
};

} // namespace

class TestRequestResending : public QObject
{
    Q_OBJECT

private slots:
    void delayTableCycles();
    void resendableTypesAndOutcomes_data();
    void resendableTypesAndOutcomes();
    void waitsGrowAlongTheTable();
    void repeatedFailuresKeepBackingOff_data();
    void repeatedFailuresKeepBackingOff();
    void unavailableServerWaitsThenResendsAtOnce();
    void newestSettingsRequestWins();
    void updatesSupersedeByEndTime_data();
    void updatesSupersedeByEndTime();
    void updateWithoutApiIdIsNotResent();
    void nothingResentAfterSignOut();
    void unsentResendIsFreed();
    void destroyedReplyFreesItsRequest();
    void destroyedCommunicatorFreesWaitingRequests();
};

void TestRequestResending::delayTableCycles()
{
    using PN::Server::kRequestResendDelays;
    // One full pass: 40 h 13 min 35 s.
    QCOMPARE(std::accumulate(kRequestResendDelays.begin(), kRequestResendDelays.end(), 0),
             40 * 3600 + 13 * 60 + 35);

    ResendFixture f({});

    QVERIFY(f.ready);
    auto* request = ResendFixture::createActivity();
    QPointer<CAbstractApiRequest> alive(request);
    {
        CApiRequestResender resender(request, f.communicator.get(), f.user, f.pinger, PN::Server::defaultResendDelaysMs());
        SApiRequestResult result(CreateActivity);
        QList<int> waits;
        for (int i = 0; i < 45; ++i) {
            resender.process(&result);
            QVERIFY(resender.isResendScheduled());
            waits.append(resender.waitMs() / 1000);
        }
        QList<int> expected{5, 30, 180, 600};
        for (int i = 0; i < 40; ++i)
            expected.append(3600);
        expected.append(5);
        QCOMPARE(waits, expected);
    }
    // The waiting request went with its resender.
    QVERIFY(alive.isNull());
}

void TestRequestResending::resendableTypesAndOutcomes_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("status");  // 0: connection dropped without a reply
    QTest::addColumn<bool>("resent");

    QTest::newRow("activity 503") << "activity" << 503 << true;
    QTest::newRow("activity 500") << "activity" << 500 << true;
    QTest::newRow("activity 505") << "activity" << 505 << true;
    QTest::newRow("activity no reply") << "activity" << 0 << true;
    QTest::newRow("activity 506") << "activity" << 506 << false;
    QTest::newRow("activity 422") << "activity" << 422 << false;
    QTest::newRow("activity 404") << "activity" << 404 << false;
    QTest::newRow("activity 401") << "activity" << 401 << false;
    QTest::newRow("update 502") << "update" << 502 << true;
    QTest::newRow("update no reply") << "update" << 0 << true;
    QTest::newRow("image 504") << "image" << 504 << true;
    QTest::newRow("image 506") << "image" << 506 << false;
    QTest::newRow("image 422") << "image" << 422 << false;
    QTest::newRow("settings 500") << "settings" << 500 << true;
    QTest::newRow("settings no reply") << "settings" << 0 << true;
    QTest::newRow("settings 403") << "settings" << 403 << false;
    QTest::newRow("ping no reply") << "ping" << 0 << false;
    QTest::newRow("ping 503") << "ping" << 503 << false;
    QTest::newRow("project list no reply") << "projects" << 0 << false;
    QTest::newRow("project list 500") << "projects" << 500 << false;
}

void TestRequestResending::resendableTypesAndOutcomes()
{
    QFETCH(QString, kind);
    QFETCH(int, status);
    QFETCH(bool, resent);

    ResendFixture f({100});

    QVERIFY(f.ready);
    CAbstractApiRequest* request = nullptr;
    QByteArray verb = "PUT";
    QString route;
    if (kind == QLatin1String("activity")) {
        request = ResendFixture::createActivity();
        verb = "POST";
        route = kActivitiesRoute;
    } else if (kind == QLatin1String("update")) {
        request = ResendFixture::update(7, 0);
        route = kTrackRoute;
    } else if (kind == QLatin1String("image")) {
        request = ResendFixture::createImage();
        route = kImagesRoute;
    } else if (kind == QLatin1String("settings")) {
        request = f.settingsRequest();
        route = kStorageRoute;
    } else if (kind == QLatin1String("ping")) {
        request = new CPingRequest;
        verb = "GET";
        route = QStringLiteral("/ping");
    } else {
        request = new CGetProjectListRequest;
        verb = "GET";
        route = QStringLiteral("/projects");
    }
    f.server.clearRequests();
    f.server.queueReply(verb, route, failure(status));
    const uint id = request->requestId();
    QPointer<CAbstractApiRequest> alive(request);

    QVERIFY(f.sendAndWait(request));
    QCOMPARE(f.isQueued(id), resent);
    if (resent) {
        // The same request object goes out again and its success ends it.
        QVERIFY(f.waitSent(verb, route, 2));
        QTRY_VERIFY_WITH_TIMEOUT(f.finished.contains(id), 5000);
        QVERIFY(f.finished.value(id)->success);
    } else {
        QVERIFY(f.finished.contains(id));
        QVERIFY(!f.finished.value(id)->success);
        QTest::qWait(300);
        QCOMPARE(f.count(verb, route), 1);
    }
    QCOMPARE(f.policy->pendingCount(), 0);
    QTRY_VERIFY(alive.isNull());
}

void TestRequestResending::waitsGrowAlongTheTable()
{
    ResendFixture f({200, 700, 5000});
    QVERIFY(f.ready);
    f.server.queueReply("POST", kActivitiesRoute, failure(503));
    f.server.queueReply("POST", kActivitiesRoute, failure(500));
    auto* request = ResendFixture::createActivity();
    const uint id = request->requestId();
    QVERIFY(f.sendAndWait(request));
    QVERIFY(f.server.waitForRequests("POST", kActivitiesRoute, 3, 5000));
    QTRY_VERIFY_WITH_TIMEOUT(f.finished.contains(id), 5000);
    QVERIFY(f.finished.value(id)->success);
    QCOMPARE(f.queued.count(id), 2);

    const auto sent = f.sent("POST", kActivitiesRoute);
    const qint64 firstWait = sent.at(1).receivedMs - sent.at(0).receivedMs;
    const qint64 secondWait = sent.at(2).receivedMs - sent.at(1).receivedMs;
    // Coarse timers may fire up to 5% early.
    QVERIFY2(firstWait >= 190 && firstWait < 700, qPrintable(QString::number(firstWait)));
    QVERIFY2(secondWait >= 665 && secondWait < 5000, qPrintable(QString::number(secondWait)));
    QCOMPARE(sent.at(2).body, sent.at(0).body);
}

void TestRequestResending::repeatedFailuresKeepBackingOff_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("settings") << "settings";
    QTest::newRow("update") << "update";
    QTest::newRow("activity") << "activity";
}

// A request that keeps failing with 5xx waits longer each time, also when its
// resender is replaced after each attempt (settings and updates).
void TestRequestResending::repeatedFailuresKeepBackingOff()
{
    QFETCH(QString, kind);
    ResendFixture f({100, 300, 60000});
    QVERIFY(f.ready);
    CAbstractApiRequest* request = kind == QLatin1String("settings") ? static_cast<CAbstractApiRequest*>(f.settingsRequest())
                                   : kind == QLatin1String("update") ? static_cast<CAbstractApiRequest*>(ResendFixture::update(7, 0))
                                                                     : ResendFixture::createActivity();
    const QByteArray verb = kind == QLatin1String("activity") ? "POST" : "PUT";
    const QString route = kind == QLatin1String("settings") ? kStorageRoute
                          : kind == QLatin1String("update") ? kTrackRoute
                                                            : kActivitiesRoute;
    f.server.setReply(verb, route, failure(502));
    const uint id = request->requestId();

    // Read as each failure is queued: polled later, a short wait may already
    // have run out and sent the request again.
    QList<int> waits;
    QObject context;
    QObject::connect(f.communicator.get(), &CAbstractApiServerCommunicator::requestQueuedForResending, &context,
                     [&f, &waits, request](uint) {
                         const CApiRequestResender* resender = f.policy->resenderFor(request);
                         waits.append(resender && resender->isWaiting() ? resender->waitMs() : -1);
                     });
    QVERIFY(f.sendAndWait(request));
    QTRY_COMPARE_WITH_TIMEOUT(f.queued.count(id), 3, 5000);
    QCOMPARE(waits, (QList<int>{100, 300, 60000}));
    QCOMPARE(f.count(verb, route), 3);
    QCOMPARE(f.policy->pendingCount(), 1);
}

void TestRequestResending::unavailableServerWaitsThenResendsAtOnce()
{
    ResendFixture f({100, 150, 200, 60000});
    QVERIFY(f.ready);
    f.server.queueReply("POST", kActivitiesRoute, failure(0));
    auto* request = ResendFixture::createActivity();
    const uint id = request->requestId();
    QVERIFY(f.sendAndWait(request));
    QVERIFY(f.isQueued(id));
    f.goOffline();
    QVERIFY(!f.pinger->isAvailable());

    // Each expiry finds the server unavailable, sends nothing and takes the next delay.
    const CApiRequestResender* resender = f.policy->resenderFor(request);
    QVERIFY(resender);
    QTRY_COMPARE_WITH_TIMEOUT(resender->waitMs(), 60000, 5000);
    QCOMPARE(f.count("POST", kActivitiesRoute), 1);

    // Back online: sent at once, not after 60 s; its next failure waits the first delay again.
    f.server.queueReply("POST", kActivitiesRoute, failure(503));
    QVERIFY(f.goOnline());
    QVERIFY(f.waitSent("POST", kActivitiesRoute, 2, 3000));
    QTRY_COMPARE_WITH_TIMEOUT(f.queued.count(id), 2, 5000);
    QCOMPARE(f.policy->resenderFor(request)->waitMs(), 100);
    QTRY_VERIFY_WITH_TIMEOUT(f.finished.contains(id), 5000);
    QVERIFY(f.finished.value(id)->success);
    QCOMPARE(f.count("POST", kActivitiesRoute), 3);
}

void TestRequestResending::newestSettingsRequestWins()
{
    ResendFixture f({300});
    QVERIFY(f.ready);
    f.server.setReply("PUT", kStorageRoute, failure(500));
    auto* first = f.settingsRequest();
    auto* second = f.settingsRequest();
    QPointer<CAbstractApiRequest> firstAlive(first);
    const uint firstId = first->requestId();
    const uint secondId = second->requestId();
    QVERIFY(f.sendAndWait(first));
    QVERIFY(f.isQueued(firstId));
    QVERIFY(f.sendAndWait(second));
    // The first one's waiting resend is dropped and freed; only the second is retried.
    QVERIFY(firstAlive.isNull());
    QCOMPARE(f.policy->pendingCount(), 1);
    f.server.clearReplies("PUT", kStorageRoute);
    f.server.setReply("PUT", kStorageRoute, SScriptedReply::respond(200, "{}"));
    QTRY_VERIFY_WITH_TIMEOUT(f.finished.contains(secondId), 5000);
    QTest::qWait(500);
    QCOMPARE(f.count("PUT", kStorageRoute), 3);

    // A successful settings request drops a waiting one as well.
    f.server.queueReply("PUT", kStorageRoute, failure(503));
    auto* waiting = f.settingsRequest();
    QPointer<CAbstractApiRequest> waitingAlive(waiting);
    QVERIFY(f.sendAndWait(waiting));
    QCOMPARE(f.policy->pendingCount(), 1);
    QVERIFY(f.sendAndWait(f.settingsRequest()));
    QCOMPARE(f.policy->pendingCount(), 0);
    QVERIFY(waitingAlive.isNull());
    QTest::qWait(500);
    QCOMPARE(f.count("PUT", kStorageRoute), 5);
}

struct SUpdateStep
{
    int apiId;
    int endOffsetSecs;
    bool endTimeOnly;
    int status;
};
Q_DECLARE_METATYPE(QList<SUpdateStep>)

void TestRequestResending::updatesSupersedeByEndTime_data()
{
    QTest::addColumn<QList<SUpdateStep>>("steps");
    QTest::addColumn<QList<int>>("pending");  // steps whose request waits for a resend at the end

    QTest::newRow("later end wins, failed last") << QList<SUpdateStep>{{7, 0, false, 503}, {7, 60, false, 503}}
                                                 << QList<int>{1};
    QTest::newRow("later end wins, failed first") << QList<SUpdateStep>{{7, 60, false, 503}, {7, 0, false, 503}}
                                                  << QList<int>{0};
    QTest::newRow("equal end: last failure wins") << QList<SUpdateStep>{{7, 0, false, 503}, {7, 0, false, 503}}
                                                  << QList<int>{1};
    QTest::newRow("other activity untouched") << QList<SUpdateStep>{{7, 0, false, 503}, {8, -60, false, 503}}
                                              << QList<int>{0, 1};
    QTest::newRow("end-time-only removes nothing") << QList<SUpdateStep>{{7, 60, false, 503}, {7, 0, true, 503}}
                                                   << QList<int>{0, 1};
    QTest::newRow("full update replaces end-time-only")
        << QList<SUpdateStep>{{7, 0, true, 503}, {7, 0, false, 503}} << QList<int>{1};
    QTest::newRow("earlier full update leaves end-time-only")
        << QList<SUpdateStep>{{7, 60, true, 503}, {7, 0, false, 503}} << QList<int>{0};
    QTest::newRow("success removes older") << QList<SUpdateStep>{{7, 0, false, 503}, {7, 60, false, 200}}
                                           << QList<int>{};
    QTest::newRow("success with earlier end leaves newer")
        << QList<SUpdateStep>{{7, 60, false, 503}, {7, 0, false, 200}} << QList<int>{0};
    QTest::newRow("final failure still supersedes") << QList<SUpdateStep>{{7, 0, false, 503}, {7, 60, false, 422}}
                                                    << QList<int>{};
    QTest::newRow("newest of three") << QList<SUpdateStep>{{7, 0, false, 0}, {7, 120, false, 503}, {7, 60, false, 0}}
                                     << QList<int>{1};
}

void TestRequestResending::updatesSupersedeByEndTime()
{
    QFETCH(QList<SUpdateStep>, steps);
    QFETCH(QList<int>, pending);

    ResendFixture f({60000});

    QVERIFY(f.ready);
    QList<QPointer<CAbstractApiRequest>> requests;
    for (const SUpdateStep& step : steps) {
        auto* request = ResendFixture::update(step.apiId, step.endOffsetSecs, step.endTimeOnly);
        requests.append(request);
        f.server.queueReply("PUT", kTrackRoute, step.status == 200 ? SScriptedReply::respond(200, "{}")
                                                                   : failure(step.status));
        QVERIFY(f.sendAndWait(request));
    }
    QCOMPARE(f.policy->pendingCount(), pending.size());
    for (int i = 0; i < requests.size(); ++i) {
        // Every request not waiting is freed, by the communicator or with its resender.
        QTRY_COMPARE(!requests.at(i).isNull(), pending.contains(i));
        if (pending.contains(i))
            QVERIFY(f.policy->resenderFor(requests.at(i)));
    }
}

void TestRequestResending::updateWithoutApiIdIsNotResent()
{
    ResendFixture f({100});
    QVERIFY(f.ready);
    LogCapture log;
    f.server.queueReply("PUT", QStringLiteral("/activities/0/track"), failure(503));
    auto* request = ResendFixture::update(0, 0);
    const uint id = request->requestId();
    QVERIFY(f.sendAndWait(request));
    QVERIFY(f.finished.contains(id));
    QVERIFY(!f.isQueued(id));
    const QString line = QStringLiteral("Update request %1 has no API id!").arg(id);
    QCOMPARE(log.count(line), 1);
    QCOMPARE(log.levelOf(line), QxtLogger::WarningLevel);
}

void TestRequestResending::nothingResentAfterSignOut()
{
    ResendFixture f({300});
    QVERIFY(f.ready);
    f.server.queueReply("POST", kActivitiesRoute, failure(503));
    f.server.queueReply("PUT", kStorageRoute, failure(0));
    QPointer<CAbstractApiRequest> activity(ResendFixture::createActivity());
    QPointer<CAbstractApiRequest> settings(f.settingsRequest());
    QVERIFY(f.sendAndWait(activity));
    QVERIFY(f.sendAndWait(settings));
    QCOMPARE(f.policy->pendingCount(), 2);
    // One more in flight while the user signs out.
    f.server.queueReply("PUT", kImagesRoute, SScriptedReply::respond(503, "{}", {}, 300));
    auto* image = ResendFixture::createImage();
    const uint imageId = image->requestId();
    QVERIFY(f.communicator->sendRequest(image) != 0);
    QVERIFY(f.server.waitForRequests("PUT", kImagesRoute, 1));

    f.user->setAuthenticated(false);
    QCOMPARE(f.policy->pendingCount(), 0);
    QVERIFY(activity.isNull());
    QVERIFY(settings.isNull());
    QTRY_VERIFY_WITH_TIMEOUT(f.finished.contains(imageId), 5000);
    QVERIFY(!f.finished.value(imageId)->success);
    QVERIFY(!f.isQueued(imageId));

    // Not even when the server becomes available again.
    f.goOffline();
    QVERIFY(f.goOnline());
    QTest::qWait(600);
    QCOMPARE(f.count("POST", kActivitiesRoute), 1);
    QCOMPARE(f.count("PUT", kStorageRoute), 1);
    QCOMPARE(f.count("PUT", kImagesRoute), 1);
    QCOMPARE(f.policy->pendingCount(), 0);
}

void TestRequestResending::unsentResendIsFreed()
{
    ResendFixture f({100});
    QVERIFY(f.ready);
    f.server.queueReply("POST", kActivitiesRoute, failure(503));
    auto* request = new CUnsendableActivityRequest;
    QPointer<CAbstractApiRequest> alive(request);
    const uint id = request->requestId();
    QVERIFY(f.sendAndWait(request));
    QVERIFY(f.isQueued(id));
    request->unsendable = true;
    QTRY_VERIFY_WITH_TIMEOUT(alive.isNull(), 5000);
    QTRY_COMPARE(f.policy->pendingCount(), 0);
    QCOMPARE(f.count("POST", kActivitiesRoute), 1);
}

void TestRequestResending::destroyedReplyFreesItsRequest()
{
    ResendFixture f({100});
    QVERIFY(f.ready);
    auto nam = std::make_shared<CRecordingNetworkAccessManager>(CNetworkAccessManager::Deps(f.settings));
    auto communicator = std::make_shared<CApiServerCommunicator>(CApiServerCommunicator::Deps(nam));
    nam->applyProxySettings();
    communicator->setBaseUrl(f.server.url().toString());
    auto* policy = new CHttpCodeRequestResendPolicy(f.user, f.pinger, {100});
    communicator->setRequestResendPolicy(policy);

    // First attempt fails and is resent; the resend's reply is destroyed while pending.
    f.server.queueReply("POST", kActivitiesRoute, failure(503));
    f.server.queueReply("POST", kActivitiesRoute, SScriptedReply::noAnswer());
    QPointer<CAbstractApiRequest> request(ResendFixture::createActivity());
    QVERIFY(communicator->sendRequest(request) != 0);
    QVERIFY(f.server.waitForRequests("POST", kActivitiesRoute, 2, 5000));
    QCOMPARE(policy->pendingCount(), 1);
    QCOMPARE(nam->replies.size(), 2);
    delete nam->replies.at(1).data();
    QVERIFY(request.isNull());
    QTRY_COMPARE(policy->pendingCount(), 0);

    // The same for a request on its first attempt.
    f.server.queueReply("POST", kActivitiesRoute, SScriptedReply::noAnswer());
    QPointer<CAbstractApiRequest> other(ResendFixture::createActivity());
    QVERIFY(communicator->sendRequest(other) != 0);
    QVERIFY(f.server.waitForRequests("POST", kActivitiesRoute, 3, 5000));
    delete nam->replies.last().data();
    QVERIFY(other.isNull());
}

void TestRequestResending::destroyedCommunicatorFreesWaitingRequests()
{
    ResendFixture f({60000});
    QVERIFY(f.ready);
    auto nam = std::make_shared<CNetworkAccessManager>(CNetworkAccessManager::Deps(f.settings));
    nam->applyProxySettings();
    auto communicator = std::make_shared<CApiServerCommunicator>(CApiServerCommunicator::Deps(nam));
    communicator->setBaseUrl(f.server.url().toString());
    communicator->setRequestResendPolicy(new CHttpCodeRequestResendPolicy(f.user, f.pinger, {60000}));
    QSignalSpy queued(communicator.get(), &CAbstractApiServerCommunicator::requestQueuedForResending);

    f.server.queueReply("POST", kActivitiesRoute, failure(503));
    f.server.queueReply("PUT", kTrackRoute, SScriptedReply::noAnswer());
    QPointer<CAbstractApiRequest> waiting(ResendFixture::createActivity());
    QVERIFY(communicator->sendRequest(waiting) != 0);
    QTRY_COMPARE_WITH_TIMEOUT(queued.count(), 1, 5000);
    QPointer<CAbstractApiRequest> inFlight(ResendFixture::update(7, 0));
    QVERIFY(communicator->sendRequest(inFlight) != 0);
    QVERIFY(f.server.waitForRequests("PUT", kTrackRoute, 1));

    communicator.reset();
    QVERIFY(inFlight.isNull());
    QVERIFY(waiting.isNull());
    QTest::qWait(300);
    QCOMPARE(f.count("POST", kActivitiesRoute), 1);
}

QTEST_GUILESS_MAIN(TestRequestResending)
#include "test_request_resending.moc"

// The availability pinger against a fake API server on 127.0.0.1, with short
// intervals in place of the 30 s cadence and the 10 s ping time-out.
#include "core/server/CGetProjectListRequest.h"
#include "core/server/CPingRequest.h"
#include "support/ServerFixture.h"
#include "core/server/availability/CApiRequestPinger.h"
#include "core/server/availability/CInternetDetector.h"
#include "support/LogCapture.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace PN::Test;
using Reachability = QNetworkInformation::Reachability;

namespace {

const QString kOnline = QStringLiteral("Application is online");
const QString kOffline = QStringLiteral("Application is offline");

QList<bool> emitted(const QSignalSpy& spy)
{
    QList<bool> values;
    for (const auto& arguments : spy)
        values.append(arguments.at(0).toBool());
    return values;
}

} // namespace

class TestApiRequestPinger : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void productionTimings();
    void startOnlineWithServerReachable();
    void startOfflineSendsNoPing();
    void failedPingsAnnounceOfflineOnce();
    void pingTimesOut();
    void offlineReasonLoggedOnce_data();
    void offlineReasonLoggedOnce();
    void successfulPingsKeepTheCadence();
    void successfulRequestPostponesThePing();
    void failedRequestDoesNotPostponeThePing();
    void lostConnectionStopsPinging_data();
    void lostConnectionStopsPinging();
    void answerAfterStopIsIgnored();
    void destroyedWithPingInFlight();

private:
    std::shared_ptr<CApiRequestPinger> makePinger(int intervalMs, uint timeoutMs = 2000)
    {
        return std::make_shared<CApiRequestPinger>(CApiRequestPinger::Deps(m_fixture->communicator, m_detector),
                                                   intervalMs, timeoutMs);
    }
    QList<SRecordedRequest> pings() const { return m_fixture->server.requests("GET", QStringLiteral("/ping")); }

    std::unique_ptr<ServerFixture> m_fixture;
    std::shared_ptr<CInternetDetector> m_detector;
};

void TestApiRequestPinger::init()
{
    m_fixture = std::make_unique<ServerFixture>();
    m_detector = std::make_shared<CInternetDetector>(CInternetDetector::EBackend::None);
    m_detector->applyReachability(Reachability::Online);
}

void TestApiRequestPinger::cleanup()
{
    m_fixture->server.closeHeldConnections();
    m_detector.reset();
    m_fixture.reset();
}

void TestApiRequestPinger::productionTimings()
{
    m_detector->applyReachability(Reachability::Disconnected);
    CApiRequestPinger pinger(CApiRequestPinger::Deps(m_fixture->communicator, m_detector));
    QCOMPARE(pinger.pingIntervalMs(), 30000);
    QCOMPARE(pinger.pingTimeoutMs(), 10000u);
}

void TestApiRequestPinger::startOnlineWithServerReachable()
{
    LogCapture log;
    auto pinger = makePinger(60000);
    // Not answered yet: counts as available because the machine is online.
    QVERIFY(pinger->isAvailable());
    QSignalSpy availability(pinger.get(), &CAbstractApiServerAvailabilityChecker::availabilityChanged);
    QVERIFY(m_fixture->server.waitForRequests("GET", QStringLiteral("/ping"), 1));
    QTRY_COMPARE_WITH_TIMEOUT(emitted(availability), QList<bool>{true}, 5000);
    QCOMPARE(log.count(kOnline), 1);
    QCOMPARE(log.levelOf(kOnline), QxtLogger::InfoLevel);
    QVERIFY(pinger->isAvailable());
    QTest::qWait(200);
    QCOMPARE(pings().size(), 1);
}

void TestApiRequestPinger::startOfflineSendsNoPing()
{
    m_detector->applyReachability(Reachability::Disconnected);
    LogCapture log;
    auto pinger = makePinger(100);
    QSignalSpy availability(pinger.get(), &CAbstractApiServerAvailabilityChecker::availabilityChanged);
    // Announced from the event loop, not during construction.
    QCOMPARE(log.count(kOffline), 0);
    QTRY_COMPARE_WITH_TIMEOUT(emitted(availability), QList<bool>{false}, 2000);
    QTest::qWait(400);
    QCOMPARE(log.count(kOffline), 1);
    QCOMPARE(availability.count(), 1);
    QVERIFY(!pinger->isAvailable());
    QVERIFY(!pinger->isPinging());
    QCOMPARE(m_fixture->server.requestCount(), 0);
}

void TestApiRequestPinger::failedPingsAnnounceOfflineOnce()
{
    m_fixture->server.setReply("GET", QStringLiteral("/ping"), SScriptedReply::respond(503));
    LogCapture log;
    auto pinger = makePinger(150);
    QSignalSpy availability(pinger.get(), &CAbstractApiServerAvailabilityChecker::availabilityChanged);
    QVERIFY(m_fixture->server.waitForRequests("GET", QStringLiteral("/ping"), 4, 5000));
    QTRY_VERIFY(!pinger->isAvailable());
    QCOMPARE(emitted(availability), QList<bool>{false});
    QCOMPARE(log.count(kOffline), 1);

    // Only a successful ping brings the server back.
    m_fixture->server.clearReplies("GET", QStringLiteral("/ping"));
    QTRY_COMPARE_WITH_TIMEOUT(emitted(availability), (QList<bool>{false, true}), 5000);
    QCOMPARE(log.count(kOnline), 1);
    QVERIFY(pinger->isAvailable());
}

void TestApiRequestPinger::pingTimesOut()
{
    m_fixture->server.setReply("GET", QStringLiteral("/ping"), SScriptedReply::noAnswer());
    LogCapture log;
    QElapsedTimer clock;
    clock.start();
    auto pinger = makePinger(60000, 400);
    QSignalSpy availability(pinger.get(), &CAbstractApiServerAvailabilityChecker::availabilityChanged);
    QTRY_COMPARE_WITH_TIMEOUT(emitted(availability), QList<bool>{false}, 5000);
    // The ping's own 400 ms ended it, no sooner: not the server, nor the 2 s
    // default.
    const qint64 elapsed = clock.elapsed();
    QVERIFY2(elapsed >= 380, qPrintable(QString::number(elapsed)));
    QCOMPARE(log.count(QStringLiteral("The server did not answer the ping: Request timed out after 400 ms")), 1);
    QCOMPARE(pings().size(), 1);
}

void TestApiRequestPinger::offlineReasonLoggedOnce_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("refused") << QStringLiteral("refused") << QStringLiteral("Connection refused");
    QTest::newRow("time-out") << QStringLiteral("time-out") << QStringLiteral("Request timed out after 300 ms");
    QTest::newRow("server error") << QStringLiteral("503") << QStringLiteral("Service Unavailable (HTTP 503)");
}

void TestApiRequestPinger::offlineReasonLoggedOnce()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);

    if (kind == QLatin1String("refused")) {
        // A port that was just free: nothing listens there.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 port = probe.serverPort();
        probe.close();
        m_fixture->communicator->setBaseUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port));
    } else if (kind == QLatin1String("time-out")) {
        m_fixture->server.setReply("GET", QStringLiteral("/ping"), SScriptedReply::noAnswer());
    } else {
        m_fixture->server.setReply("GET", QStringLiteral("/ping"), SScriptedReply::respond(503));
    }
    LogCapture log;
    // Each ping gets its answer (or time-out) before the next one leaves.
    auto pinger = makePinger(600, 300);
    QSignalSpy availability(pinger.get(), &CAbstractApiServerAvailabilityChecker::availabilityChanged);
    QTRY_COMPARE_WITH_TIMEOUT(emitted(availability), QList<bool>{false}, 5000);
    // Several more failed pings: the reason was given with the change only.
    QTest::qWait(1500);
    QCOMPARE(log.count(kOffline), 1);
    const QStringList texts = log.texts();
    const QStringList reasons = texts.filter(QStringLiteral("The server did not answer the ping: "));
    QCOMPARE(reasons.size(), 1);
    QVERIFY2(reasons.constFirst().endsWith(reason), qPrintable(reasons.constFirst()));
    QCOMPARE(texts.indexOf(reasons.constFirst()), texts.indexOf(kOffline) + 1);
}

void TestApiRequestPinger::successfulPingsKeepTheCadence()
{
    const int interval = 500;
    // Each answer takes a quarter of the interval: a schedule restarted at
    // every answer would send one ping per one and a quarter intervals.
    m_fixture->server.setReply("GET", QStringLiteral("/ping"), SScriptedReply::handle(interval / 4));
    // Send times, taken in the client: the server's receive times would add
    // each ping's own network delay to the gaps.
    QElapsedTimer clock;
    clock.start();
    QList<qint64> sent;
    // A timer of the test's own with the pinger's interval, started with the
    // pinger's (which starts just before the first ping), and the pings sent
    // by each of its turns.
    QTimer turns;
    turns.setInterval(interval);
    QList<qsizetype> sentByTurn;
    QObject context;  // ends the connections with the test function
    connect(m_fixture->communicator.get(), &CAbstractApiServerCommunicator::uploadStarted, &context,
            [&clock, &sent, &turns](const CAbstractApiRequest* request) {
                if (request->type() != PN::Server::Request::Ping)
                    return;
                if (sent.isEmpty())
                    turns.start();
                sent.append(clock.elapsed());
            });
    connect(&turns, &QTimer::timeout, &context, [&sent, &sentByTurn] { sentByTurn.append(sent.size()); });
    auto pinger = makePinger(interval);
    QTRY_VERIFY_WITH_TIMEOUT(sentByTurn.size() >= 12, 60000);
    turns.stop();
    // The two timers turn together, however late the event loop lets them
    // run: by the test's n-th turn the pinger sent its first ping and one per
    // turn of its own, n + 1, or one less or more where the two turns fell in
    // different passes of the event loop (or an answer came only after the
    // next ping left, which postpones that one as any answer does). Restarted
    // at each answer, the pinger would be three pings behind by the twelfth.
    QStringList sentAt;
    for (const qint64 at : sent)
        sentAt.append(QString::number(at));
    for (qsizetype n = 1; n <= sentByTurn.size(); ++n) {
        const qsizetype pings = sentByTurn.at(n - 1);
        QVERIFY2(pings >= n && pings <= n + 2, qPrintable(QStringLiteral("%1 pings by turn %2; sent at %3 ms")
                                                              .arg(pings)
                                                              .arg(n)
                                                              .arg(sentAt.join(QStringLiteral(", ")))));
    }
    // No ping comes early either: each is measured from the start of the
    // pinger's timer, which the clock precedes. Coarse timers may fire up to
    // 5% early, and both clocks round to whole milliseconds.
    for (int i = 1; i < 4; ++i) {
        const qint64 since = sent.at(i);
        QVERIFY2(since >= i * interval * 95 / 100 - 2, qPrintable(QString::number(since)));
    }
}

void TestApiRequestPinger::successfulRequestPostponesThePing()
{
    const int interval = 800;
    m_fixture->server.setReply("GET", QStringLiteral("/projects"),
                               SScriptedReply::respond(200, QByteArrayLiteral("{\"projects\": []}")));
    auto pinger = makePinger(interval);
    QVERIFY(m_fixture->server.waitForRequests("GET", QStringLiteral("/ping"), 1));
    QTest::qWait(interval / 2);
    const ResultPtr result = m_fixture->run(new CGetProjectListRequest);
    QVERIFY(result && result->success);
    QVERIFY(m_fixture->server.waitForRequests("GET", QStringLiteral("/ping"), 2, 5000));

    const qint64 firstPing = pings().at(0).receivedMs;
    const qint64 other = m_fixture->server.requests("GET", QStringLiteral("/projects")).at(0).receivedMs;
    const qint64 secondPing = pings().at(1).receivedMs;
    QVERIFY2(secondPing - other >= interval * 95 / 100 - 2, qPrintable(QString::number(secondPing - other)));
    QVERIFY(secondPing - firstPing > interval + interval / 4);
}

void TestApiRequestPinger::failedRequestDoesNotPostponeThePing()
{
    const int interval = 1000;
    m_fixture->server.setReply("GET", QStringLiteral("/projects"), SScriptedReply::respond(500));
    auto pinger = makePinger(interval);
    QVERIFY(m_fixture->server.waitForRequests("GET", QStringLiteral("/ping"), 1));
    QTest::qWait(interval / 2);
    const ResultPtr result = m_fixture->run(new CGetProjectListRequest);
    QVERIFY(result && !result->success);
    QVERIFY(m_fixture->server.waitForRequests("GET", QStringLiteral("/ping"), 2, 5000));

    const qint64 other = m_fixture->server.requests("GET", QStringLiteral("/projects")).at(0).receivedMs;
    const qint64 secondPing = pings().at(1).receivedMs;
    // Postponed, it would come a full interval after the failed request.
    QVERIFY2(secondPing - other < interval * 9 / 10, qPrintable(QString::number(secondPing - other)));
    QVERIFY(pinger->isAvailable());
}

void TestApiRequestPinger::lostConnectionStopsPinging_data()
{
    QTest::addColumn<Reachability>("reachability");
    QTest::newRow("disconnected") << Reachability::Disconnected;
    QTest::newRow("site") << Reachability::Site;
    QTest::newRow("local") << Reachability::Local;
}

void TestApiRequestPinger::lostConnectionStopsPinging()
{
    QFETCH(Reachability, reachability);
    auto pinger = makePinger(150);
    QSignalSpy availability(pinger.get(), &CAbstractApiServerAvailabilityChecker::availabilityChanged);
    QTRY_COMPARE_WITH_TIMEOUT(emitted(availability), QList<bool>{true}, 5000);

    LogCapture log;
    m_detector->applyReachability(reachability);
    QCOMPARE(log.texts(), (QStringList{QStringLiteral("Internet connection lost"), kOffline}));
    QCOMPARE(emitted(availability), (QList<bool>{true, false}));
    QVERIFY(!pinger->isAvailable());
    QVERIFY(!pinger->isPinging());
    QTest::qWait(300);  // let a ping in flight finish
    m_fixture->server.clearRequests();
    QTest::qWait(500);
    QCOMPARE(pings().size(), 0);

    // Back online: a ping at once, then available again.
    m_detector->applyReachability(Reachability::Online);
    QCOMPARE(m_fixture->server.waitForRequests("GET", QStringLiteral("/ping"), 1, 1000), true);
    QTRY_COMPARE_WITH_TIMEOUT(emitted(availability), (QList<bool>{true, false, true}), 5000);
}

void TestApiRequestPinger::answerAfterStopIsIgnored()
{
    m_fixture->server.setReply("GET", QStringLiteral("/ping"), SScriptedReply::handle(300));
    auto pinger = makePinger(60000);
    QSignalSpy availability(pinger.get(), &CAbstractApiServerAvailabilityChecker::availabilityChanged);
    QVERIFY(m_fixture->server.waitForRequests("GET", QStringLiteral("/ping"), 1));
    pinger->stop();
    QCOMPARE(emitted(availability), QList<bool>{false});
    QSignalSpy finished(m_fixture->communicator.get(), &CAbstractApiServerCommunicator::requestFinished);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 5000);
    QVERIFY(finished.at(0).at(1).value<ResultPtr>()->success);
    QCOMPARE(emitted(availability), QList<bool>{false});
    QVERIFY(!pinger->isAvailable());
}

void TestApiRequestPinger::destroyedWithPingInFlight()
{
    m_fixture->server.setReply("GET", QStringLiteral("/ping"), SScriptedReply::handle(300));
    auto pinger = makePinger(100);
    QVERIFY(m_fixture->server.waitForRequests("GET", QStringLiteral("/ping"), 1));
    QSignalSpy finished(m_fixture->communicator.get(), &CAbstractApiServerCommunicator::requestFinished);
    pinger.reset();
    // The answer still comes to the communicator; nobody pings any more.
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 5000);
    QTest::qWait(300);
    QCOMPARE(pings().size(), 1);
}

QTEST_GUILESS_MAIN(TestApiRequestPinger)
#include "test_api_request_pinger.moc"

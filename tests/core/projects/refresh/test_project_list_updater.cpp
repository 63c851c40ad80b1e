// Project-list polling on a test clock, with the real project list and user
// session against the fake API server and the real push channel against the
// fake push channel.
#include "../ProjectListFixture.h"

#include "core/projects/refresh/CAbstractAppIdleMonitor.h"
#include "core/projects/refresh/CProjectListNotifier.h"
#include "core/projects/refresh/CProjectListUpdater.h"
#include "support/FakePushChannel.h"
#include "support/OfflineSignIn.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <memory>

using namespace PN::Test;

namespace {

constexpr int kInterval = 600000;
const QString kEmail = QStringLiteral("grace@example.com");

// Idleness set by the test; the real monitor follows window activation, which
// has its own test.
class CSetIdleMonitor : public CAbstractAppIdleMonitor
{
public:
    bool isIdle() const override { return idle; }
    bool idle = false;
};

} // namespace

class TestProjectListUpdater : public QObject
{
    Q_OBJECT

    qint64 m_now = 1'700'000'000'000;
    std::unique_ptr<ProjectListFixture> f;
    std::unique_ptr<FakePushChannel> channel;
    std::shared_ptr<CSetIdleMonitor> idle;
    std::shared_ptr<CProjectListNotifier> notifier;
    std::unique_ptr<CProjectListUpdater> updater;

    int projectRequests() const { return f->server.requests("GET", QStringLiteral("/projects")).size(); }

    // Waits for the list asked for by the last request, when one was made.
    void expectRequests(int count)
    {
        QTRY_COMPARE_WITH_TIMEOUT(projectRequests(), count, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!f->projects->isGetProjectListInProgress(), 10000);
        QTest::qWait(50);
        QCOMPARE(projectRequests(), count);
    }

    void signIn()
    {
        QVERIFY(f->signIn(kEmail));
        QVERIFY(updater->isPolling());
    }

private slots:
    void init()
    {
        f = std::make_unique<ProjectListFixture>();
        const int user = f->backend.addUser(kEmail, QStringLiteral("secret"), QStringLiteral("Grace"));
        f->backend.addProject(QStringLiteral("Compiler"), user);
        channel = std::make_unique<FakePushChannel>();
        QVERIFY(channel->start());
        // No channel unless a test opens it: the endpoint refuses connections.
        qputenv("PN_WEBSOCKETS_URL", "ws://127.0.0.1:1/websockets");
        idle = std::make_shared<CSetIdleMonitor>();
        notifier = std::make_shared<CProjectListNotifier>(
            CProjectListNotifier::Deps(f->nam, f->communicator, f->availability, f->user));
        updater = std::make_unique<CProjectListUpdater>(
            CProjectListUpdater::Deps(f->projects, f->availability, idle, notifier, f->user),
            [this] { return m_now; }, kInterval);
    }

    void cleanup()
    {
        updater.reset();
        notifier.reset();
        channel.reset();
        f.reset();
        qunsetenv("PN_WEBSOCKETS_URL");
    }

    void pollsFrom595SecondsAfterTheLastList()
    {
        signIn();
        // Before the first list every tick that is not skipped polls.
        updater->updateIfDue();
        expectRequests(1);
        QVERIFY(f->projects->isProjectListReceived());
        const qint64 received = m_now;

        m_now = received + kInterval - 5000 - 1;
        updater->updateIfDue();
        expectRequests(1);
        m_now = received + kInterval - 5000;
        updater->updateIfDue();
        expectRequests(2);
    }

    void requestsAreRateLimitedUntilAListArrives()
    {
        signIn();
        SScriptedReply failing;
        failing.action = SScriptedReply::EAction::Respond;
        failing.response = SFakeResponse::json(QJsonObject(), 500);
        f->server.setReply("GET", QStringLiteral("/projects"), failing);

        updater->updateIfDue();
        expectRequests(1);
        m_now += 59999;
        updater->updateIfDue();
        updater->requestInitialUpdate();
        expectRequests(1);
        // A forced update ignores the limit.
        updater->forceUpdate();
        expectRequests(2);
        m_now += 59999;
        updater->updateIfDue();
        expectRequests(2);
        m_now += 1;
        updater->updateIfDue();
        expectRequests(3);

        // A list that arrives lifts the limit.
        f->server.clearReplies("GET", QStringLiteral("/projects"));
        updater->forceUpdate();
        expectRequests(4);
        QVERIFY(f->projects->isProjectListReceived());
        m_now += kInterval;
        updater->updateIfDue();
        expectRequests(5);
    }

    void pollsSkippedWhileIdleOrUnreachable()
    {
        signIn();
        m_now += 10LL * kInterval;
        idle->idle = true;
        updater->updateIfDue();
        expectRequests(0);
        // Push notices still force updates.
        updater->forceUpdate();
        expectRequests(1);

        idle->idle = false;
        m_now += 10LL * kInterval;
        f->availability->setAvailable(false);
        updater->updateIfDue();
        expectRequests(1);
        // The server coming back checks at once.
        f->availability->setAvailable(true);
        expectRequests(2);
    }

    void initialUpdateOnlyBeforeTheFirstList()
    {
        signIn();
        updater->requestInitialUpdate();
        expectRequests(1);
        m_now += 120000;
        updater->requestInitialUpdate();
        expectRequests(1);
    }

    void channelStopsPollingAndItsLossResumesIt()
    {
        qputenv("PN_WEBSOCKETS_URL", channel->url().toString().toUtf8());
        signIn();
        QVERIFY(channel->waitForFrames(0, 1, 10000));
        QTRY_VERIFY_WITH_TIMEOUT(!updater->isPolling(), 10000);
        QVERIFY(!updater->isResumingPolling());

        // A change notice from the server forces a request.
        channel->sendProjectListChanged();
        expectRequests(1);

        f->availability->setAvailable(false);
        channel->closeAll(QWebSocketProtocol::CloseCodeGoingAway);
        QTRY_VERIFY_WITH_TIMEOUT(updater->isResumingPolling(), 10000);
        QVERIFY(!updater->isPolling());

        // Sign-off stops everything.
        f->availability->setAvailable(true);
        QVERIFY(f->signOff());
        QVERIFY(!updater->isPolling());
        QVERIFY(!updater->isResumingPolling());
    }

    void pollingResumesWhateverTheReconnectsDo()
    {
        // Scaled time: a real millisecond is 100 ms of the updater's clock, and
        // its minute-long timers run for 600 real milliseconds.
        constexpr qint64 kScale = 100;
        constexpr qint64 kMinute = 60000;
        QElapsedTimer real;
        real.start();
        const qint64 start = m_now;
        const auto now = [&real, start] { return start + real.elapsed() * kScale; };
        updater = std::make_unique<CProjectListUpdater>(
            CProjectListUpdater::Deps(f->projects, f->availability, idle, notifier, f->user), now, kInterval,
            int(kMinute / kScale), int(kMinute / kScale));
        const auto release = qScopeGuard([this] { updater.reset(); });   // its clock lives here
        QObject scope;
        QList<qint64> polls;
        connect(&f->server, &FakeApiServer::requestReceived, &scope, [&](const SRecordedRequest& request) {
            if (request.verb == "GET" && request.path == QStringLiteral("/projects"))
                polls.append(now());
        });

        qputenv("PN_WEBSOCKETS_URL", channel->url().toString().toUtf8());
        signIn();
        QVERIFY(channel->waitForFrames(0, 1, 10000));
        QTRY_VERIFY_WITH_TIMEOUT(!updater->isPolling(), 10000);
        const int first = int(polls.size()) + 1;   // a tick may have polled before the channel came up
        updater->forceUpdate();
        QTRY_COMPARE_WITH_TIMEOUT(int(polls.size()), first, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!f->projects->isGetProjectListInProgress(), 10000);

        // The server's channel dies; every reconnect is refused and reports the
        // loss again. The program's back-off spaces them seconds apart, which
        // here would be minutes: the test adds its own, twice a scaled minute.
        channel.reset();
        const qint64 droppedAt = now();
        QTimer refused;
        connect(&refused, &QTimer::timeout, notifier.get(), [this] { emit notifier->connected(false); });
        refused.start(int(kMinute / kScale / 2));

        // The first poll comes two minutes after the drop (less the 5 % a
        // coarse timer may fire early), then one every interval while the
        // channel stays down.
        QTRY_COMPARE_WITH_TIMEOUT(int(polls.size()), first + 1, 20000);
        QVERIFY2(polls.at(first) - droppedAt >= 2 * kMinute * 95 / 100,
                 qPrintable(QString::number(polls.at(first) - droppedAt)));
        QTRY_COMPARE_WITH_TIMEOUT(int(polls.size()), first + 3, 60000);
        for (int i = first + 1; i < polls.size(); ++i)
            QVERIFY2(polls.at(i) - polls.at(i - 1) >= kInterval - 5000,
                     qPrintable(QString::number(polls.at(i) - polls.at(i - 1))));
        QVERIFY(updater->isPolling());
    }

    void offlineSignInStartsNoPolling()
    {
        QVERIFY(f->signIn(kEmail));
        QVERIFY(f->signOff());
        QVERIFY(!updater->isPolling());
        f->availability->setAvailable(false);
        QVERIFY(PN::Test::signInOffline(*f->user, kEmail, QStringLiteral("secret")));
        QVERIFY(f->user->isAuthenticated());
        QVERIFY(!updater->isPolling());
    }
};

QTEST_MAIN(TestProjectListUpdater)
#include "test_project_list_updater.moc"

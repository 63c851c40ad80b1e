// The project-list push channel against the fake push channel on 127.0.0.1,
// with the real user session signed in against the fake API server.
#include "core/projects/refresh/CProjectListNotifier.h"
#include "support/FakePushChannel.h"
#include "support/LogCapture.h"
#include "support/OfflineSignIn.h"
#include "support/ServerFixture.h"
#include "support/UserFixture.h"

#include <QRegularExpression>
#include <QTcpServer>
#include <QTest>
#include <QUrlQuery>
#include <memory>

using namespace PN::Test;

namespace {

const QString kEmail = QStringLiteral("ada@example.com");
const QString kPassword = QStringLiteral("s3cret pass");

// The delays of the "Scheduling web socket connect after %1ms" lines, in order.
QList<int> scheduledDelays(const LogCapture& log)
{
    static const QRegularExpression line(QStringLiteral("^Scheduling web socket connect after (\\d+)ms$"));
    QList<int> delays;
    for (const QString& text : log.texts()) {
        const auto match = line.match(text);
        if (match.hasMatch())
            delays.append(match.captured(1).toInt());
    }
    return delays;
}

} // namespace

class TestProjectListNotifier : public QObject
{
    Q_OBJECT

    std::unique_ptr<UserFixture> f;
    std::unique_ptr<FakePushChannel> channel;
    std::unique_ptr<CProjectListNotifier> notifier;
    std::unique_ptr<LogCapture> log;

    void createNotifier()
    {
        notifier = std::make_unique<CProjectListNotifier>(
            CProjectListNotifier::Deps(f->nam, f->communicator, f->availability, f->user));
    }

    // Signs in online and waits for the subscribed channel.
    void signInConnected()
    {
        QSignalSpy connectedSpy(notifier.get(), &CAbstractProjectListNotifier::connected);
        QVERIFY(f->signIn(kEmail, kPassword));
        QVERIFY(channel->waitForFrames(0, 1, 10000));
        QTRY_VERIFY_WITH_TIMEOUT(connectedSpy.count() >= 1, 10000);
        QCOMPARE(connectedSpy.first().first().toBool(), true);
        QVERIFY(notifier->isConnected());
    }

private slots:
    void init()
    {
        f = std::make_unique<UserFixture>();
        f->backend.addUser(kEmail, kPassword, QStringLiteral("Ada"));
        f->createUser();
        channel = std::make_unique<FakePushChannel>();
        QVERIFY(channel->start());
        qputenv("PN_WEBSOCKETS_URL", channel->url().toString().toUtf8());
        log = std::make_unique<LogCapture>();
        createNotifier();
    }

    void cleanup()
    {
        notifier.reset();
        log.reset();
        channel.reset();
        f.reset();
        qunsetenv("PN_WEBSOCKETS_URL");
    }

    void socketUrl_data()
    {
        QTest::addColumn<QString>("overrideBase");
        QTest::addColumn<QString>("apiBase");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("expectedWithoutQuery");

        QTest::newRow("https base") << QString() << QStringLiteral("https://api.example.com")
                                    << QStringLiteral("abc") << QStringLiteral("wss://api.example.com/websockets");
        QTest::newRow("http base") << QString() << QStringLiteral("http://127.0.0.1:8080")
                                   << QStringLiteral("abc") << QStringLiteral("ws://127.0.0.1:8080/websockets");
        // Only the scheme is mapped, never a name that contains it.
        // The server URL may end in "/": one slash before the channel's path all the same.
        QTest::newRow("https base with a trailing slash") << QString() << QStringLiteral("https://api.example.com/")
                                                         << QStringLiteral("abc") << QStringLiteral("wss://api.example.com/websockets");
        QTest::newRow("base path with a trailing slash")
            << QString() << QStringLiteral("http://127.0.0.1:8080/api/") << QStringLiteral("abc")
            << QStringLiteral("ws://127.0.0.1:8080/api/websockets");
        QTest::newRow("https in the host and path")
            << QString() << QStringLiteral("https://httpsproxy.example.com/https/api")
            << QStringLiteral("abc") << QStringLiteral("wss://httpsproxy.example.com/https/api/websockets");
        QTest::newRow("override used as given")
            << QStringLiteral("wss://push.example.com/cable") << QStringLiteral("https://api.example.com")
            << QStringLiteral("abc") << QStringLiteral("wss://push.example.com/cable");
        QTest::newRow("token with query delimiters")
            << QString() << QStringLiteral("https://api.example.com")
            << QStringLiteral("a+b&c=d e/%f#g") << QStringLiteral("wss://api.example.com/websockets");
    }

    void socketUrl()
    {
        QFETCH(QString, overrideBase);
        QFETCH(QString, apiBase);
        QFETCH(QString, token);
        QFETCH(QString, expectedWithoutQuery);

        const QUrl url = CProjectListNotifier::socketUrl(overrideBase, apiBase, token);
        QVERIFY(url.isValid());
        QCOMPARE(url.toString(QUrl::RemoveQuery | QUrl::FullyEncoded), expectedWithoutQuery);
        // On the wire the query is one item whose value decodes to the token exactly.
        const auto fields = wireFields(url.query(QUrl::FullyEncoded).toUtf8());
        QCOMPARE(fields.size(), 1);
        QCOMPARE(fields.first().first, QStringLiteral("access_token"));
        QCOMPARE(fields.first().second, token);
    }

    void subscribesWithTokenAfterOnlineSignIn()
    {
        signInConnected();
        QCOMPARE(scheduledDelays(*log), QList<int>({0}));

        const auto& connection = channel->connections().first();
        QCOMPARE(connection.received.first(), CProjectListNotifier::subscribeMessage());
        QCOMPARE(connection.received.first().toUtf8(),
                 QByteArray("{\"command\":\"subscribe\",\"identifier\":\"{\\\"channel\\\":\\\"ProjectChannel\\\"}\"}"));
        QCOMPARE(connection.received.first().toUtf8().size(), 71);
        QVERIFY(connection.subscribed);
        QCOMPARE(QUrlQuery(connection.requestUrl).queryItemValue(QStringLiteral("access_token"), QUrl::FullyDecoded),
                 f->user->accessToken());
        QCOMPARE(connection.requestUrl.path(), QStringLiteral("/websockets"));

        // The token-bearing URL is never logged.
        for (const QString& text : log->texts())
            QVERIFY2(!text.contains(f->user->accessToken()), qPrintable(text));

        // Nothing else is sent on the connection.
        QTest::qWait(300);
        QCOMPARE(channel->connections().first().received.size(), 1);
    }

    void classifiesFrames_data()
    {
        QTest::addColumn<QString>("frame");
        QTest::addColumn<bool>("refresh");
        QTest::addColumn<QString>("logLine");

        const QString notice = FakePushChannel::projectListChangedFrame();
        QTest::newRow("change notice, escaped name")
            << notice << true << QStringLiteral("WebSocket: project list change notification received: %1").arg(notice);
        const QString plain = QStringLiteral("{\"channel\":\"ProjectChannel\",\"message\":{}}");
        QTest::newRow("change notice, plain name")
            << plain << true << QStringLiteral("WebSocket: project list change notification received: %1").arg(plain);
        QTest::newRow("ping naming the channel")
            << QStringLiteral("{\"type\":\"ping\",\"identifier\":\"{\\\"channel\\\":\\\"ProjectChannel\\\"}\"}") << false << QString();
        QTest::newRow("confirm naming the channel")
            << QStringLiteral("{\"type\":\"confirm_subscription\",\"identifier\":\"{\\\"channel\\\":\\\"ProjectChannel\\\"}\"}")
            << false << QString();
        QTest::newRow("welcome") << QStringLiteral("{\"type\":\"welcome\"}") << false << QString();
        const QString unknown = QStringLiteral("{\"type\":\"disconnect\",\"channel\":\"Other\"}");
        QTest::newRow("unknown") << unknown << false << QStringLiteral("Unknown WebSocket message received: %1").arg(unknown);
        // The name without its quotation marks is not the channel.
        const QString bare = QStringLiteral("ProjectChannel changed");
        QTest::newRow("bare name") << bare << false << QStringLiteral("Unknown WebSocket message received: %1").arg(bare);
    }

    void classifiesFrames()
    {
        QFETCH(QString, frame);
        QFETCH(bool, refresh);
        QFETCH(QString, logLine);

        signInConnected();
        QSignalSpy refreshSpy(notifier.get(), &CAbstractProjectListNotifier::refreshProjectList);
        log->clear();
        channel->sendToAll(frame);
        // A marker frame after the one under test: once it is logged, the frame was handled.
        const QString marker = QStringLiteral("marker");
        channel->sendToAll(marker);
        QTRY_COMPARE_WITH_TIMEOUT(log->count(QStringLiteral("Unknown WebSocket message received: marker")), 1, 10000);

        QCOMPARE(refreshSpy.count(), refresh ? 1 : 0);
        QStringList expected;
        if (!logLine.isEmpty())
            expected << logLine;
        expected << QStringLiteral("Unknown WebSocket message received: marker");
        QCOMPARE(log->texts(), expected);
        if (!logLine.isEmpty())
            QCOMPARE(log->levelOf(logLine), QxtLogger::InfoLevel);
    }

    void offlineSignInOpensNoChannelUntilConfirmed()
    {
        // An earlier online sign-in leaves the record an offline sign-in needs.
        QVERIFY(f->signIn(kEmail, kPassword));
        QVERIFY(channel->waitForConnections(1, 10000));
        // The sign-out leaves the server's session open, so that the offline session can be confirmed.
        SScriptedReply keepSession;
        keepSession.action = SScriptedReply::EAction::Respond;
        keepSession.response = SFakeResponse::json(QJsonObject());
        f->server.setReply("DELETE", QStringLiteral("/sessions/me"), keepSession);
        f->user->logout();
        QTRY_VERIFY_WITH_TIMEOUT(!f->user->isAuthenticated(), 10000);
        QVERIFY(channel->waitForClosed(0, 10000));
        QCOMPARE(channel->connections().first().clientCloseCode, int(QWebSocketProtocol::CloseCodeNormal));

        f->availability->setAvailable(false);
        QSignalSpy connectedSpy(notifier.get(), &CAbstractProjectListNotifier::connected);
        log->clear();
        QVERIFY(PN::Test::signInOffline(*f->user, kEmail, kPassword));
        QVERIFY(f->user->isOffline());
        QTest::qWait(500);
        QCOMPARE(channel->connections().size(), 1);
        QCOMPARE(connectedSpy.count(), 0);
        QVERIFY(scheduledDelays(*log).isEmpty());

        // The server comes back: the offline session is confirmed online and the channel follows.
        QSignalSpy signedIn(f->user.get(), &CUser::signedIn);
        f->availability->setAvailable(true);
        QTRY_VERIFY_WITH_TIMEOUT(channel->connections().size() == 2, 15000);
        QVERIFY(channel->waitForFrames(1, 1, 10000));
        QTRY_VERIFY_WITH_TIMEOUT(connectedSpy.count() >= 1, 10000);
        QVERIFY(connectedSpy.last().first().toBool());
    }

    void reconnectsAlongTheDelayTable()
    {
        signInConnected();
        // Four drops from the server's side: 1000-1999, 2000-3999, 8000-15999, then 0 again.
        for (int drop = 1; drop <= 4; ++drop) {
            const int before = channel->connections().size();
            channel->closeAll(QWebSocketProtocol::CloseCodeGoingAway);
            QTRY_VERIFY_WITH_TIMEOUT(channel->connections().size() == before + 1, 30000);
            QVERIFY(channel->waitForFrames(before, 1, 10000));
            QVERIFY(channel->connections().at(before).subscribed);
        }
        const QList<int> delays = scheduledDelays(*log);
        QCOMPARE(delays.size(), 5);
        QCOMPARE(delays.at(0), 0);
        QVERIFY2(delays.at(1) >= 1000 && delays.at(1) <= 1999, qPrintable(QString::number(delays.at(1))));
        QVERIFY2(delays.at(2) >= 2000 && delays.at(2) <= 3999, qPrintable(QString::number(delays.at(2))));
        QVERIFY2(delays.at(3) >= 8000 && delays.at(3) <= 15999, qPrintable(QString::number(delays.at(3))));
        QCOMPARE(delays.at(4), 0);
    }

    void missingPingClosesAndReconnects()
    {
        channel->setPingInterval(1000);
        signInConnected();
        QSignalSpy connectedSpy(notifier.get(), &CAbstractProjectListNotifier::connected);
        // Pings keep the connection for longer than the watchdog's 8000 ms.
        QTest::qWait(9500);
        QCOMPARE(channel->connections().size(), 1);
        QVERIFY(channel->connections().first().open);

        channel->setPinging(false);
        QVERIFY(channel->waitForClosed(0, 20000));
        QCOMPARE(channel->connections().first().clientCloseCode, int(QWebSocketProtocol::CloseCodeNormal));
        QTRY_VERIFY_WITH_TIMEOUT(channel->connections().size() == 2, 20000);
        QVERIFY(channel->waitForFrames(1, 1, 10000));
        QCOMPARE(connectedSpy.first().first().toBool(), false);
    }

    void signOffStopsAScheduledAttempt()
    {
        signInConnected();
        channel->closeAll(QWebSocketProtocol::CloseCodeGoingAway);
        // The next attempt waits 1000-1999 ms; signing off before it stops it.
        QTRY_COMPARE_WITH_TIMEOUT(scheduledDelays(*log).size(), 2, 10000);
        f->user->logout();
        QTRY_VERIFY_WITH_TIMEOUT(!f->user->isAuthenticated(), 10000);
        QTest::qWait(2500);
        QCOMPARE(channel->connections().size(), 1);
        QCOMPARE(scheduledDelays(*log).size(), 2);
        QVERIFY(!notifier->isConnected());
    }

    // The channel's URL carries the session's token: from the start of a
    // sign-out only the request that ends the session may send it. The
    // server holds that request unanswered meanwhile, and then ends the
    // session or does not; when it does not, the channel opens again.
    void signOutClosesTheChannelAsItBegins_data()
    {
        QTest::addColumn<bool>("sessionEnds");
        QTest::newRow("the server ends the session") << true;
        QTest::newRow("the server refuses to end it") << false;
    }

    void signOutClosesTheChannelAsItBegins()
    {
        QFETCH(bool, sessionEnds);
        const QString sessionRoute = QStringLiteral("/sessions/me");
        signInConnected();
        f->server.setReply("DELETE", sessionRoute, SScriptedReply::noAnswer());
        QSignalSpy connectedSpy(notifier.get(), &CAbstractProjectListNotifier::connected);
        log->clear();
        f->user->logout();
        QVERIFY(f->server.waitForRequests("DELETE", sessionRoute, 1, 10000));
        QVERIFY2(channel->waitForClosed(0, 10000), "the channel stayed open while the session's end was held");
        QCOMPARE(channel->connections().first().clientCloseCode, int(QWebSocketProtocol::CloseCodeNormal));

        // Once the client took the loss in, with what that queued, no attempt
        // is planned while the session's end is still unanswered.
        QTRY_VERIFY_WITH_TIMEOUT(!connectedSpy.isEmpty(), 10000);
        QCOMPARE(connectedSpy.last().first().toBool(), false);
        bool drained = false;
        QTimer::singleShot(0, notifier.get(), [&drained] { drained = true; });
        QTRY_VERIFY_WITH_TIMEOUT(drained, 10000);
        // Nor do two changes of the proxy, which otherwise reopen it at once.
        const QNetworkProxy inUse = f->nam->proxy();
        emit f->nam->proxyServerChanged(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), 9));
        emit f->nam->proxyServerChanged(inUse);
        QVERIFY2(f->user->isLogoutInProgress() && f->user->isAuthenticated(), "the session's end was answered");
        QVERIFY2(scheduledDelays(*log).isEmpty(), qPrintable(log->texts().join(QLatin1Char('\n'))));
        QCOMPARE(channel->connections().size(), 1);

        // The held request ends; the client's resend of it gets the answer.
        f->server.setReply("DELETE", sessionRoute,
                           sessionEnds ? SScriptedReply::handle() : SScriptedReply::respond(500));
        f->server.closeHeldConnections();
        QTRY_VERIFY_WITH_TIMEOUT(!f->user->isLogoutInProgress(), 10000);
        QCOMPARE(f->user->isAuthenticated(), !sessionEnds);
        if (sessionEnds) {
            QCOMPARE(channel->connections().size(), 1);
            return;
        }
        QVERIFY2(channel->waitForConnections(2, 15000), "the channel stayed closed after the sign-out failed");
        QVERIFY(channel->waitForFrames(1, 1, 10000));
        QCOMPARE(QUrlQuery(channel->connections().at(1).requestUrl)
                     .queryItemValue(QStringLiteral("access_token"), QUrl::FullyDecoded),
                 f->user->accessToken());
    }

    void attemptDueWhileUnreachableIsMadeWhenReachable()
    {
        signInConnected();
        channel->closeAll(QWebSocketProtocol::CloseCodeGoingAway);
        QTRY_COMPARE_WITH_TIMEOUT(scheduledDelays(*log).size(), 2, 10000);
        // The attempt falls due while the server is unreachable: it waits for the server.
        f->availability->setAvailable(false);
        QTest::qWait(2500);
        QCOMPARE(channel->connections().size(), 1);
        log->clear();
        f->availability->setAvailable(true);
        QTRY_VERIFY_WITH_TIMEOUT(channel->connections().size() == 2, 10000);
        // Made at once, without a new schedule.
        QVERIFY(scheduledDelays(*log).isEmpty());
    }

    void channelLostDuringOutageIsReopened()
    {
        signInConnected();
        f->availability->setAvailable(false);
        // Lost while unreachable: no attempt is scheduled.
        channel->closeAll(QWebSocketProtocol::CloseCodeGoingAway);
        QTRY_VERIFY_WITH_TIMEOUT(!notifier->isConnected(), 10000);
        QTest::qWait(300);
        QCOMPARE(scheduledDelays(*log).size(), 1);

        f->availability->setAvailable(true);
        QTRY_VERIFY_WITH_TIMEOUT(channel->connections().size() == 2, 15000);
        QVERIFY(channel->waitForFrames(1, 1, 10000));
        QCOMPARE(scheduledDelays(*log).size(), 2);
    }

    void proxyChangeReconnectsThroughTheNewProxy()
    {
        signInConnected();
        QSignalSpy connectedSpy(notifier.get(), &CAbstractProjectListNotifier::connected);

        // The proxy in use again: nothing happens.
        emit f->nam->proxyServerChanged(f->nam->proxy());
        QTest::qWait(300);
        QVERIFY(channel->connections().first().open);
        QCOMPARE(connectedSpy.count(), 0);

        // A new proxy: the channel closes normally and the next attempt goes to the proxy.
        QTcpServer proxy;
        QVERIFY(proxy.listen(QHostAddress::LocalHost));
        QByteArray proxyRequest;
        connect(&proxy, &QTcpServer::newConnection, &proxy, [&] {
            QTcpSocket* socket = proxy.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, socket, [&proxyRequest, socket] { proxyRequest += socket->readAll(); });
        });
        log->clear();
        emit f->nam->proxyServerChanged(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), proxy.serverPort()));
        QVERIFY(channel->waitForClosed(0, 10000));
        QCOMPARE(channel->connections().first().clientCloseCode, int(QWebSocketProtocol::CloseCodeNormal));
        QTRY_VERIFY_WITH_TIMEOUT(proxyRequest.contains("CONNECT 127.0.0.1:" + QByteArray::number(channel->port())), 15000);
        // The back-off started again from its first step.
        QVERIFY(!scheduledDelays(*log).isEmpty());
        QCOMPARE(scheduledDelays(*log).first(), 0);
    }
};

QTEST_MAIN(TestProjectListNotifier)
#include "test_project_list_notifier.moc"
